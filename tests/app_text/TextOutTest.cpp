// The commands' fast number output must print exactly what printf and nlohmann's dump printed before:
// scripts read `chart` and `course` output, and their JSON.
#include "app/TextOut.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Everything written to a TextOut, read back.
std::string Written(void (*write)(cadence::TextOut&, double), double v) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    {
        cadence::TextOut out(f);
        write(out, v);
        EXPECT_TRUE(out.Flush());
    }
    std::fclose(f);
    std::string s(data, size);
    std::free(data);
    return s;
}

std::string Printf(const char* format, double v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::vector<double> Values() {
    std::vector<double> v = {0.0, -0.0, 1.0, -1.0, 0.5, 0.0005, 0.0000005, 0.00000049999, 1.0000005, 2.5e-7,
                             123456.789, 1e15, 1e16, 1e17, 1e21, 1e-5, 1e-4, 0.1, 0.2, 0.3, 528.7930297851563,
                             -8.481620698703041e18, 120.0, 107.14285714285714, 1e300, -1e-300,
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                             double(0.1f), double(3.14159f), double(-2.675f),
                             // exact ties at six and three decimals (round to even), and the edges of the
                             // integer-only fast path: integer parts near 2^63, decimals near 2^-100
                             0.0078125, 0.0234375, -0.0078125, 0.0625, 0.1875, 2.0625, 9223372036854775807.0,
                             4503599627370495.5, 9.8e-31, -7.9e-31, 1e-29};
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Chart-like times (ticks over a tempo), floats widened to doubles, and any bit pattern.
        v.push_back(double(rng() % 1000000) * 0.000520833333);
        v.push_back(double(float(double(rng() % 100000000) / 1000.0)));
        uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) v.push_back(d);
    }
    return v;
}

TEST(TextOut, FixedIsPrintfsFixed) {
    for (double v : Values()) {
        if (std::fabs(v) > 1e30) continue;  // printf's fixed form of huge values is hundreds of digits: fine, but slow
        ASSERT_EQ(Written([](cadence::TextOut& o, double x) { o.Fixed(x, 6, 12); }, v), Printf("%12.6f", v)) << v;
        ASSERT_EQ(Written([](cadence::TextOut& o, double x) { o.Fixed(x, 3); }, v), Printf("%.3f", v)) << v;
    }
    EXPECT_EQ(Written([](cadence::TextOut& o, double x) { o.Fixed(x, 3); }, 1e300), Printf("%.3f", 1e300));
    EXPECT_EQ(Written([](cadence::TextOut& o, double x) { o.Fixed(x, 6, 12); }, std::nan("")), Printf("%12.6f", std::nan("")));
}

TEST(TextOut, JsonNumberIsNlohmannsDump) {
    for (double v : Values())
        ASSERT_EQ(Written([](cadence::TextOut& o, double x) { o.JsonNumber(x); }, v), nlohmann::ordered_json(v).dump()) << v;
    EXPECT_EQ(Written([](cadence::TextOut& o, double x) { o.JsonNumber(x); }, INFINITY), nlohmann::ordered_json(INFINITY).dump());
}

TEST(TextOut, WholeNumbersAndColumns) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    {
        cadence::TextOut out(f);
        out.Int(7, 4) << '|';
        out.Int(-12345, 4) << '|' << size_t(18446744073709551615ull) << '|' << 0 << '|';
        out.Right("key", 4) << '|';
        out.Right("duration", 4) << '|';
        for (int i = 0; i < 20000; ++i) out << "0123456789";  // past the flush point
        EXPECT_TRUE(out.Flush());
    }
    std::fclose(f);
    std::string s(data, size);
    std::free(data);
    char expected[128];
    std::snprintf(expected, sizeof expected, "%4d|%4d|%zu|%d|%4s|%4s|", 7, -12345, size_t(18446744073709551615ull), 0, "key",
                  "duration");
    EXPECT_EQ(s.substr(0, std::strlen(expected)), expected);
    EXPECT_EQ(s.size(), std::strlen(expected) + 200000);
}

TEST(TextOut, AFailedWriteIsReported) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full";
    {
        cadence::TextOut out(full);
        out << "a line nobody can keep\n";
        EXPECT_FALSE(out.Flush());
        EXPECT_FALSE(out.ok());
    }
    std::fclose(full);
}

}  // namespace
