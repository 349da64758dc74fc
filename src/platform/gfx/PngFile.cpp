#include "platform/gfx/PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace engine::gfx {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// libpng reports errors by longjmp; the functions that set the jump point hold only plain C values, so
// nothing with a destructor is skipped or clobbered on the way back.
struct PngMessage {
    char text[256] = {0};
};

// Must not return, since libpng cannot go on after an error. The text is cut to 255 characters and
// its closing zero.
void OnPngError(png_structp png, png_const_charp message) {
    auto* m = static_cast<PngMessage*>(png_get_error_ptr(png));
    if (m) std::snprintf(m->text, sizeof m->text, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool WriteRgb(std::FILE* file, png_uint_32 width, png_uint_32 height, bool alpha, png_bytep* rows, PngMessage* message) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Reads the picture as 8-bit RGB into a buffer from `allocate(width, height)` (null refuses the size).
using Allocate = unsigned char* (*)(void* ctx, png_uint_32 width, png_uint_32 height);
bool ReadRgb(std::FILE* file, Allocate allocate, void* ctx, PngMessage* message, bool keepAlpha) {
    const size_t channels = keepAlpha ? 4 : 3;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, message, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    png_bytep* volatile rows = nullptr;  // volatile: set after the jump point and freed after a jump back
    if (setjmp(png_jmpbuf(png))) {
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    if (keepAlpha) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);  // opaque where the file has no alpha
    else png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    unsigned char* pixels = png_get_rowbytes(png, info) == size_t(width) * channels ? allocate(ctx, width, height) : nullptr;
    if (!pixels) {
        std::snprintf(message->text, sizeof message->text, "unexpected pixel layout");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * (height ? height : 1)));
    if (!rows) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + size_t(y) * size_t(width) * channels;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const RgbImage& image, std::string& error) {
    const size_t channels = image.alpha ? 4 : 3;
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height) * channels) {
        error = path + ": no picture to write";
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<png_bytep> rows(size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(image.pixels.data() + size_t(y) * size_t(image.width) * channels);
    PngMessage message;
    bool ok = WriteRgb(file.get(), png_uint_32(image.width), png_uint_32(image.height), image.alpha, rows.data(), &message);
    ok = ok && std::fflush(file.get()) == 0 && !std::ferror(file.get());
    if (!ok) {
        file.reset();
        std::remove(path.c_str());  // never leave half a picture behind
        error = path + ": " + (message.text[0] ? message.text : "write failed");
    }
    return ok;
}

bool ReadPng(const std::string& path, RgbImage& image, std::string& error, bool keepAlpha) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    RgbImage out;
    out.alpha = keepAlpha;
    PngMessage message;
    auto allocate = [](void* ctx, png_uint_32 w, png_uint_32 h) -> unsigned char* {
        auto* img = static_cast<RgbImage*>(ctx);
        if (w == 0 || h == 0 || w > 65535 || h > 65535) return nullptr;
        img->width = int(w);
        img->height = int(h);
        img->pixels.assign(size_t(w) * size_t(h) * (img->alpha ? 4 : 3), 0);
        return img->pixels.data();
    };
    if (!ReadRgb(file.get(), allocate, &out, &message, keepAlpha)) {
        error = path + ": " + (message.text[0] ? message.text : "not a readable PNG");
        return false;
    }
    image = std::move(out);
    return true;
}

}  // namespace engine::gfx
