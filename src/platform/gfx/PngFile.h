#pragma once
// PNG files through libpng: screenshots are written as 8-bit RGB, the game's icon as RGBA.
#include <cstdint>
#include <string>
#include <vector>

namespace engine::gfx {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // rows top to bottom, 3 bytes a pixel (4 with alpha)
    bool alpha = false;           // written with its alpha channel (straight, not premultiplied)
};

// False with the reason in `error` (the file is removed when writing failed half way).
bool WritePng(const std::string& path, const RgbImage& image, std::string& error);
// Reads any PNG as 8-bit RGB (alpha dropped, palette and grey expanded); with `keepAlpha`, as RGBA
// (opaque where the file has no alpha).
bool ReadPng(const std::string& path, RgbImage& image, std::string& error, bool keepAlpha = false);

}  // namespace engine::gfx
