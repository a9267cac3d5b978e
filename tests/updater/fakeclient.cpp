// A stand-in for the client in the updater tests: writes "started-<MARK>" next to itself and ends.
#include <fstream>
#include <string>
#include <unistd.h>

int main()
{
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    std::string dir(self, size_t(n));
    dir.erase(dir.rfind('/') + 1);
    std::ofstream(dir + "started-" FAKECLIENT_MARK) << getpid() << '\n';
    return 0;
}
