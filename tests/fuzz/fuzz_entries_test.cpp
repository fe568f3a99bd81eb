#include <gtest/gtest.h>

#include "fuzz_entries.hpp"
#include "support/mutation.hpp"
#include "support/test_paths.hpp"

namespace vorlane {
namespace {

// Every fuzz entry point, with the number of seeded mutations it gets in each test run (a few seconds
// of the checked build each). Longer searches run under libFuzzer: scripts/fuzz.sh.
struct FuzzTarget {
    const char* name;
    fuzz::Entry entry;
    std::size_t rounds;
};

const FuzzTarget TARGETS[] = {
    {"jpeg_header", fuzz::jpeg_header, 100000},
    {"exif_read", fuzz::exif_read, 1000},
    {"gpx", fuzz::gpx, 1000},
    {"nmea", fuzz::nmea, 1000},
    {"credentials", fuzz::credentials, 50000},
    {"log_store_json", fuzz::log_store_json, 1000},
    {"gpmf", fuzz::gpmf, 100000},
    {"mp4_box", fuzz::mp4_box, 50000},
};

void PrintTo(const FuzzTarget& target, std::ostream* out) { *out << target.name; }

class FuzzEntriesTest : public testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzEntriesTest, KeptFindingsAndSeededMutationsAreHandled) {
    const FuzzTarget& target = GetParam();
    const std::string corpus = test::source_dir() + "/fuzz/corpus/" + target.name;
    const std::size_t inputs = test::run_seeded_mutations(corpus, target.entry, target.rounds, 20261215);
    EXPECT_GT(inputs, target.rounds) << "no checked-in inputs in " << corpus;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzEntriesTest, testing::ValuesIn(TARGETS),
                         [](const testing::TestParamInfo<FuzzTarget>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vorlane
