#include <gtest/gtest.h>

#include <cstring>

#include "project/embedded.h"
#include "shows.h"

namespace {

// Each blob is followed by its length word at the next multiple of 4 from its start, with zeros in
// between, and the next blob starts right after the word.
TEST(EmbeddedData, BlobsAreFollowedByAlignedLengthWords) {
    for (const ShowProfile* show : {&kestrelShow, &marlinShow}) {
        const EmbeddedLayout& layout = *show->embedded;
        const EmbeddedData data = locateEmbeddedData(layout);
        const uint8_t* blobs[3] = {data.song, data.mainStream, data.loadingStream};
        const uint32_t lengths[3] = {data.songLength, data.mainLength, data.loadingLength};
        const uint8_t* next = layout.image;
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(blobs[b], next) << show->name << " blob " << b;
            ASSERT_GT(lengths[b], 0u) << show->name << " blob " << b;
            uint32_t word = (lengths[b] + 3) / 4 * 4;
            for (uint32_t pad = lengths[b]; pad < word; ++pad) EXPECT_EQ(blobs[b][pad], 0) << show->name;
            uint32_t stored;
            std::memcpy(&stored, blobs[b] + word, 4);
            EXPECT_EQ(stored, lengths[b]);
            next = blobs[b] + word + 4;
        }
        EXPECT_EQ(next, layout.image + layout.imageSize) << show->name;
        EXPECT_EQ(std::memcmp(data.song, "TQX", 4), 0) << show->name;  // the song module's magic
    }
}

}  // namespace
