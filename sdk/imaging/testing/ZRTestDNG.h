// ZRTestDNG: writes small, real CFA DNG files (RGGB, 16 bits, uncompressed) for
// tests of RAW reading and development.
//
// The scene is given in linear RGB (0..1, values above 1 clip at the white level);
// the writer turns it into the camera values a sensor with the as-shot neutral
// would record, so that a development with the camera's white balance gives the
// scene back. With the sRGB matrix the camera's colours are linear sRGB.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ZRTestDNG {
    int width = 64, height = 48;
    // Linear scene colour at a pixel.
    std::function<std::array<double, 3>(int x, int y)> scene;
    // Raw CFA value at a pixel (colour 0 red, 1 green, 2 blue); replaces scene when set.
    std::function<uint16_t(int x, int y, int color)> cfa;
    std::array<float, 3> asShotNeutral{0.5f, 1.0f, 0.6f};
    bool sRGBMatrix = true; // else the identity colour matrix
    uint32_t whiteLevel = 4095;
    int orientation = 1;    // TIFF orientation 1..8
    bool withPreview = false;
    std::string xmp;        // an XMP packet stored in the main IFD
    std::string make = "Tevarne", model = "Test DNG";
    std::string dateTime; // "YYYY:MM:DD HH:MM:SS"
    // OpcodeList3 of the RAW picture (big-endian, as DNG stores it); none when empty.
    std::vector<uint8_t> opcodeList3;

    // Opcodes: a WarpRectilinear of one plane (source r = r (kr0 + kr1 r^2 + kr2 r^4
    // + kr3 r^6) around the centre) and a FixVignetteRadial (gain 1 + k0 r^2 + ...).
    static std::vector<uint8_t> warpRectilinearOpcode(std::array<double, 4> kr, double cx, double cy);
    static std::vector<uint8_t> fixVignetteRadialOpcode(std::array<double, 5> k, double cx, double cy);
    static std::vector<uint8_t> opcodeList(const std::vector<std::vector<uint8_t>>& opcodes);

    // Throws std::runtime_error when the file cannot be written.
    void write(const std::string& path) const;
};
