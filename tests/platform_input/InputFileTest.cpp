// Files read with a size limit: a file of exactly the limit is read whole, one byte more is refused with
// the limit named; the limit falls inside a read, on its edge and after several.
#include "platform/InputFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

TEST(InputFile, AFileOfExactlyTheLimitIsReadAndOneByteMoreIsRefused) {
    const testsupport::TempDir tmp("cadence-limits");
    // 64 KB is one read: the limit before it, on it and two reads and a bit on.
    for (const size_t limit : {size_t(1000), size_t(64 * 1024), size_t(2 * 64 * 1024 + 5)}) {
        const struct {
            size_t size;
            bool read;
        } cases[] = {{limit - 1, true}, {limit, true}, {limit + 1, false}};
        for (const auto& c : cases) {
            SCOPED_TRACE("limit " + std::to_string(limit) + ", file " + std::to_string(c.size));
            const std::string path = (tmp / "in.bin").string();
            std::ofstream(path, std::ios::binary) << std::string(c.size, 'x');
            std::string text, error;
            EXPECT_EQ(engine::ReadFileLimited(path, limit, "a test file", text, error), c.read) << error;
            if (c.read) {
                EXPECT_EQ(text.size(), c.size);
            } else {
                EXPECT_TRUE(text.empty());
                EXPECT_EQ(error, path + ": larger than " + engine::SizeText(limit) + ", the most a test file may be");
            }
        }
    }
}
