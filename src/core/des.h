#pragma once
// DES block cipher (FIPS 46-3), one 64-bit block at a time.
#include <array>
#include <cstdint>

class Des
{
public:
    // Key: 8 bytes, bit 1 is the most significant bit of byte 0; parity bits are ignored.
    explicit Des(const std::array<uint8_t, 8> &key);
    uint64_t encryptBlock(uint64_t block) const;
    uint64_t decryptBlock(uint64_t block) const;

private:
    uint64_t crypt(uint64_t block, bool decrypt) const;
    std::array<uint64_t, 16> m_roundKeys {}; // 48-bit subkeys
};
