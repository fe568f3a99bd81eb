// The preview page in a real browser: headless Chromium opens the written file, and its screenshot and
// console are checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "preview/preview_page.hpp"
#include "support/image_builder.hpp"
#include "support/png_image.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::contains;
using test::ProgramResult;

constexpr int WINDOW_WIDTH = 800;
constexpr int WINDOW_HEIGHT = 1000;  // the whole page, so that no scroll bar narrows the map

std::string chromium_path() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/chromium";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

struct Rgb {
    int r, g, b;
};

Rgb colour_of(const std::string& hex) {
    return {std::stoi(hex.substr(1, 2), nullptr, 16), std::stoi(hex.substr(3, 2), nullptr, 16),
            std::stoi(hex.substr(5, 2), nullptr, 16)};
}

// Whether a pixel of the colour (within a little antialiasing) lies within `radius` of (x, y).
bool colour_near(const test::PngImage& shot, double x, double y, const Rgb& colour, int radius = 4) {
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = static_cast<int>(std::lround(x)) + dx, py = static_cast<int>(std::lround(y)) + dy;
            if (px < 0 || py < 0 || px >= shot.width() || py >= shot.height()) continue;
            const auto p = shot.pixel(px, py);
            if (std::abs(p[0] - colour.r) <= 6 && std::abs(p[1] - colour.g) <= 6 && std::abs(p[2] - colour.b) <= 6)
                return true;
        }
    }
    return false;
}

// Web Mercator pixels at a zoom level, as the map projects positions.
struct Pixel {
    double x, y;
};
Pixel project(double lat, double lon, int zoom) {
    const double world = 256.0 * std::pow(2.0, zoom);
    const double s = std::sin(lat * std::numbers::pi / 180.0);
    return {world * (lon + 180.0) / 360.0, world * (0.5 - std::log((1 + s) / (1 - s)) / (4 * std::numbers::pi))};
}

// Where the page shows each position once it has fitted the map to all of them: the largest whole zoom
// at which they fit inside the padding, centred.
std::vector<Pixel> screen_positions(const std::vector<std::pair<double, double>>& positions, int map_width) {
    double south = 90, north = -90, west = 180, east = -180;
    for (const auto& [lat, lon] : positions) {
        south = std::min(south, lat), north = std::max(north, lat);
        west = std::min(west, lon), east = std::max(east, lon);
    }
    const Pixel sw0 = project(south, west, 0), ne0 = project(north, east, 0);
    const double scale = std::min((map_width - 2.0 * PREVIEW_MAP_PADDING) / (ne0.x - sw0.x),
                                  (PREVIEW_MAP_HEIGHT - 2.0 * PREVIEW_MAP_PADDING) / (sw0.y - ne0.y));
    const int zoom = std::min(18, static_cast<int>(std::floor(std::log2(scale))));
    const Pixel sw = project(south, west, zoom), ne = project(north, east, zoom);
    const Pixel centre = {(sw.x + ne.x) / 2, (sw.y + ne.y) / 2};
    std::vector<Pixel> out;
    for (const auto& [lat, lon] : positions) {
        const Pixel p = project(lat, lon, zoom);
        out.push_back({map_width / 2.0 + p.x - centre.x, PREVIEW_MAP_HEIGHT / 2.0 + p.y - centre.y});
    }
    return out;
}

TEST(PreviewPageTest, BrowserDrawsEachSequenceInItsColourWhereItsPhotosLie) {
    const std::string chromium = chromium_path();
    ASSERT_FALSE(chromium.empty()) << "chromium is not installed: scripts/install_deps.sh installs it";
    test::TempDir home, photos;
    test::write_text_file(home / "config",
                          "[alice]\nVORSettingsUsername = alice\nVORSettingsUserKey = key-of-alice\n"
                          "user_upload_token = token-of-alice\n\n");
    // Two drives 1.5 km apart, each 30 m north; the east one with a photo left out (no position).
    struct Shot {
        const char* path;
        int second;
        double lat, lon;
        bool with_gps;
    };
    const Shot shots[] = {
        {"west/IMG_1.jpg", 0, 47.0, 8.50, true},    {"west/IMG_2.jpg", 1, 47.0001, 8.50, true},
        {"west/IMG_3.jpg", 2, 47.0002, 8.50, true}, {"east/IMG_4.jpg", 0, 47.0, 8.52, true},
        {"east/IMG_5.jpg", 1, 47.0003, 8.52, true}, {"east/IMG_6.jpg", 2, 0, 0, false},
    };
    for (const Shot& shot : shots) {
        fs::create_directories(fs::path(photos / shot.path).parent_path());
        test::ImageBuilder image;
        image.capture_time(std::string("2021:05:06 10:00:0") + std::to_string(shot.second));
        if (shot.with_gps) image.position(shot.lat, shot.lon).direction(0);
        image.write(photos / shot.path);
    }
    const auto options = test::isolated_options(home.path());
    const ProgramResult processed =
        test::run_tool({"process", "--import_path", photos.path(), "--user_name", "alice"}, options);
    ASSERT_EQ(processed.exit_status, 0) << processed.out << processed.err;
    const std::string page = home / "preview.html";
    const ProgramResult written =
        test::run_tool({"--advanced", "preview", "--import_path", photos.path(), "--html", page}, options);
    ASSERT_EQ(written.exit_status, 0) << written.out << written.err;

    const std::string screenshot = home / "preview.png";
    test::RunOptions browser;
    browser.env = {{"HOME", home.path()}};
    browser.timeout_seconds = 90;
    const std::vector<std::string> common = {
        chromium,
        "--headless",
        "--disable-gpu",
        "--no-sandbox",
        "--hide-scrollbars",
        "--user-data-dir=" + home / "chromium",
        "--window-size=" + std::to_string(WINDOW_WIDTH) + "," + std::to_string(WINDOW_HEIGHT)};
    std::vector<std::string> shoot = common;
    shoot.insert(shoot.end(),
                 {"--enable-logging=stderr", "--v=0", "--screenshot=" + screenshot, "file://" + page});
    const ProgramResult shown = test::run_program(shoot, browser);
    ASSERT_EQ(shown.exit_status, 0) << shown.err;
    // The page itself says nothing: any console line is an error or a warning of its script.
    EXPECT_FALSE(contains(shown.err, ":CONSOLE")) << shown.err;

    const test::PngImage shot(screenshot);
    ASSERT_EQ(shot.width(), WINDOW_WIDTH);
    std::vector<std::pair<double, double>> positions;
    for (const Shot& s : shots)
        if (s.with_gps) positions.emplace_back(s.lat, s.lon);
    const std::vector<Pixel> at = screen_positions(positions, WINDOW_WIDTH);
    // The sequences take the first colours in folder order: east, then west.
    const Rgb east = colour_of("#1f77b4"), west = colour_of("#ff7f0e");
    for (std::size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE(shots[i].path);
        const bool is_west = positions[i].second < 8.51;
        EXPECT_TRUE(colour_near(shot, at[i].x, at[i].y, is_west ? west : east));
        EXPECT_FALSE(colour_near(shot, at[i].x, at[i].y, is_west ? east : west, 8));
    }
    // Half-way between the drives lies nothing of either.
    const Pixel middle = {(at[0].x + at[3].x) / 2, (at[0].y + at[3].y) / 2};
    EXPECT_FALSE(colour_near(shot, middle.x, middle.y, west, 20) ||
                 colour_near(shot, middle.x, middle.y, east, 20));

    // The script drew every line and photo, and the legend and table are there.
    std::vector<std::string> dump = common;
    dump.insert(dump.end(), {"--dump-dom", "file://" + page});
    const ProgramResult dom = test::run_program(dump, browser);
    ASSERT_EQ(dom.exit_status, 0) << dom.err;
    EXPECT_EQ(test::count_of(dom.out, "class=\"leaflet-interactive\""), 2u + 5u) << dom.out.substr(0, 2000);
    EXPECT_TRUE(contains(dom.out, "Left out: 1 images (no position 1).")) << dom.out.substr(0, 2000);
    EXPECT_EQ(test::count_of(dom.out, "<tr><td><i "), 2u);
}

}  // namespace
}  // namespace vorlane
