// showtool texture, run as an author would, without any X server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/texture_ops.h"
#include "support/run_command.h"
#include "support/showtool_run.h"

namespace fs = std::filesystem;

// One stream holding two programs is read twice: plain, it writes one PNG for each finished
// texture, named tex-<id>-<sub-id>; with --layers it also writes every layer of every program.
TEST(ShowtoolTexture, WritesExactPixelsOfEveryFinishedTexture) {
    fs::path dir = freshDir("showtool_texture_exact");
    // Program 0, 32 x 32, id 5: corner gradient, finished as sub-id 2. Program 1, 64 x 64, id 6:
    // a white rectangle at columns 16-31, rows 0-15 of opaque black, finished as sub-id 0.
    writeBytes(dir / "stream.bin", {2,                                                                  //
                                    0, 2, 5, OP_CORNER_GRADIENT, 0, CHANNEL_RGBA,                       //
                                    10, 20, 30, 40, 255, 100, 0, 255, 0, 0, 0, 0, 200, 200, 200, 200,  //
                                    OP_FINISH, 0, 0, 2, 0,                                              //
                                    1, 2, 6, OP_RECTANGLE, 3, CHANNEL_RGBA, 64, 0, 64, 64,              //
                                    OP_FINISH, 3, 0, 0, 0,                                              //
                                    0, 0, 0});  // further sections are not read
    CommandResult r = runCommand(showtool("texture " + (dir / "stream.bin").string() + " -o " + (dir / "out").string()));
    ASSERT_EQ(r.status, 0) << r.output;

    // The file name comes from the program's id and the FINISH sub-id, so 5 and 2 here, and the
    // PNG must decode at the program's 32 x 32 size.
    std::vector<uint8_t> gradient = readPngPixels(dir / "out" / "tex-5-2.png", 32, 32);
    ASSERT_EQ(gradient.size(), 32u * 32 * 4);
    // The top-left pixel takes the first corner colour exactly, with no interpolation at (0, 0).
    EXPECT_EQ(std::vector<uint8_t>(gradient.begin(), gradient.begin() + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
    // (31, 0) lies 248/256 of the way to the top-right colour: 10 + floor(245 * 248 / 256) = 247, ...
    EXPECT_EQ(std::vector<uint8_t>(gradient.begin() + 31 * 4, gradient.begin() + 32 * 4),
              (std::vector<uint8_t>{247, 97, 0, 248}));

    std::vector<uint8_t> rectangle = readPngPixels(dir / "out" / "tex-6-0.png", 64, 64);
    ASSERT_EQ(rectangle.size(), 64u * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Only red and alpha are compared, so the check holds for any green and blue; ASSERT
            // stops at the first wrong pixel, and the message gives its x and y.
            bool white = x >= 16 && x < 32 && y < 16;
            const uint8_t* p = &rectangle[(y * 64 + x) * 4];
            ASSERT_EQ(p[0], white ? 255 : 0) << x << "," << y;
            ASSERT_EQ(p[3], 255) << x << "," << y;
        }
    // Without --layers no layer dumps are written, only the finished textures.
    EXPECT_FALSE(fs::exists(dir / "out" / "program-0-layer-0.png"));

    r = runCommand(showtool("texture " + (dir / "stream.bin").string() + " -o " + (dir / "layers").string() + " --layers"));
    ASSERT_EQ(r.status, 0) << r.output;
    // Eight layers for each of the two programs, sixteen files in all, each named by program and
    // layer; only their presence is checked.
    for (int program = 0; program < 2; ++program)
        for (int layer = 0; layer < 8; ++layer)
            EXPECT_TRUE(fs::exists(dir / "layers" / ("program-" + std::to_string(program) + "-layer-" + std::to_string(layer) + ".png")));
}

// A parameter out of range is a stream fault with status 1 and a message prefixed by the command
// name; a missing -o is a usage error with status 2; a missing input file is status 1 again.
TEST(ShowtoolTexture, RejectsBadStreamsAndUsage) {
    fs::path dir = freshDir("showtool_texture_bad");
    // Layer 9 does not exist.
    writeBytes(dir / "bad.bin", {1, 0, 1, 0, OP_BLEND, 0, CHANNEL_RGBA, 9, 100});
    CommandResult r = runCommand(showtool("texture " + (dir / "bad.bin").string() + " -o " + (dir / "out").string()));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("showtool texture:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("layer 9"), std::string::npos) << r.output;

    // The same bad stream without -o is refused as usage, status 2.
    r = runCommand(showtool("texture " + (dir / "bad.bin").string()));
    EXPECT_EQ(r.status, 2) << r.output;
    // A file that cannot be read counts as bad input, like a bad stream, not as bad usage.
    r = runCommand(showtool("texture " + (dir / "missing.bin").string() + " -o " + (dir / "out").string()));
    EXPECT_EQ(r.status, 1) << r.output;
}
