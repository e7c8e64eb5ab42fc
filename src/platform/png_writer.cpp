/*
 * Encodes one RGBA image to a PNG file with libpng's default filtering and compression. It opens
 * the file, sets up the write struct with a setjmp error return, and writes the header, every row
 * and the end. It then closes the file, reporting open, encode and close failures in `error`.
 */
#include "platform/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstddef>
#include <csetjmp>
#include <cstdio>
#include <cstring>

bool writePngRgba(const std::string& path, const uint8_t* pixels, int width, int height, int stride,
                  std::string& error) {
    // Zero means tightly packed rows, and a negative stride steps upward from the top-row pointer.
    const ptrdiff_t rowStride = stride != 0 ? stride : width * 4;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng's later errors longjmp here, so this branch cleans up for every encoding failure.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = "cannot encode " + path + " as PNG";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<ptrdiff_t>(y) * rowStride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
