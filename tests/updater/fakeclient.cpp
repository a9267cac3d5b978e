// A stand-in for the client in the updater tests: answers "--version" like the client; started
// otherwise it writes "started-<MARK>" next to itself and ends, or with "stay" writes
// "running-<MARK>" and runs until it is ended (a client the operator is using).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Rovlane %d\n", FAKECLIENT_VERSION);
        return 0;
    }
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    std::string dir(self, size_t(n));
    dir.erase(dir.rfind('/') + 1);
    const bool stay = argc == 2 && std::strcmp(argv[1], "stay") == 0;
    std::ofstream(dir + (stay ? "running-" : "started-") + FAKECLIENT_MARK) << getpid() << '\n';
    while (stay)
        pause();
    return 0;
}
