// The least work that leaves what `process` leaves: every photo read and written once to a temporary file
// beside it and renamed over it, and every file of the log store with the size process gives it, without
// computing any content. Durable as process is: the files of 1,024 images written on every core, one
// syncfs, then the photos renamed into place.
// Usage: mandated_floor <listing> <tree>
// The listing has a line "<bytes> <path>" for each file process leaves, the path relative to the tree with
// {folder} for a folder of images (relative to the tree, "." for the tree itself), {stem} for an image's
// name without its extension and {stamp} for the run's time stamp. Paths with {stem} are made for every
// image, those with {folder} alone for every folder of images, the others once. The entry naming the image
// itself ("{folder}/{stem}.<extension>") gives the size its rewritten file reaches: the original bytes followed by
// filler bytes.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t BATCH_SIZE = 1024;

struct Entry {
    std::string path;  // with placeholders
    std::size_t bytes = 0;
    bool photo = false;  // the image itself, whatever the case of its extension
};

struct Listing {
    std::vector<Entry> per_run, per_folder, per_image;
    std::vector<std::string> run_dirs, folder_dirs, image_dirs;  // folders to make, shallow ones first
};

[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

bool has(const std::string& text, const char* placeholder) { return text.find(placeholder) != std::string::npos; }

void replace_all(std::string& text, const std::string& placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

Listing read_listing(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    Listing listing;
    std::set<std::string> dirs;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        Entry entry;
        if (!(fields >> entry.bytes) || !std::getline(fields >> std::ws, entry.path) || entry.path.empty())
            throw std::runtime_error("not \"<bytes> <path>\" in " + path + ": " + line);
        const std::string image_prefix = "{folder}/{stem}.";
        entry.photo =
            entry.path.starts_with(image_prefix) && entry.path.find('/', image_prefix.size()) == std::string::npos;
        if (has(entry.path, "{stem}"))
            listing.per_image.push_back(entry);
        else if (has(entry.path, "{folder}"))
            listing.per_folder.push_back(entry);
        else
            listing.per_run.push_back(entry);
        for (auto dir = std::filesystem::path(entry.path).parent_path(); !dir.empty(); dir = dir.parent_path())
            if (dir != "{folder}") dirs.insert(dir.string());
    }
    // A set orders a folder before the folders inside it.
    for (const std::string& dir : dirs) {
        if (has(dir, "{stem}"))
            listing.image_dirs.push_back(dir);
        else if (has(dir, "{folder}"))
            listing.folder_dirs.push_back(dir);
        else
            listing.run_dirs.push_back(dir);
    }
    return listing;
}

struct Image {
    std::string path, folder, stem;  // folder relative to the tree, "." for the tree itself
};

std::vector<Image> find_images(const std::string& tree) {
    std::vector<Image> images;
    for (auto it = std::filesystem::recursive_directory_iterator(tree); it != decltype(it)(); ++it) {
        if (it->is_directory() && it->path().filename() == ".vorlane") {
            it.disable_recursion_pending();
            continue;
        }
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (!it->is_regular_file() || (extension != ".jpg" && extension != ".jpeg")) continue;
        std::string folder = it->path().parent_path().lexically_relative(tree).string();
        if (folder.empty()) folder = ".";
        images.push_back({it->path().string(), folder, it->path().stem().string()});
    }
    std::sort(images.begin(), images.end(), [](const Image& a, const Image& b) { return a.path < b.path; });
    return images;
}

std::string expand(std::string path, const std::string& tree, const std::string& folder, const std::string& stem,
                   const std::string& stamp) {
    replace_all(path, "{folder}", folder);
    replace_all(path, "{stem}", stem);
    replace_all(path, "{stamp}", stamp);
    return tree + "/" + path;
}

void make_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) fail("cannot make", path);
}

void write_filler(int fd, std::size_t bytes, const std::string& path) {
    static const std::string filler(64 * 1024, ' ');
    while (bytes > 0) {
        const ssize_t written = ::write(fd, filler.data(), std::min(bytes, filler.size()));
        if (written <= 0) fail("cannot write", path);
        bytes -= static_cast<std::size_t>(written);
    }
}

void write_file(const std::string& path, std::size_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot create", path);
    write_filler(fd, bytes, path);
    if (::close(fd) != 0) fail("cannot write", path);
}

// The photo's bytes copied by the kernel into a new file beside it, filled up to `bytes`; its path.
std::string stage_photo(const std::string& path, std::size_t bytes, unsigned serial) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) fail("cannot open", path);
    struct stat info {};
    if (::fstat(in, &info) != 0) fail("cannot read", path);
    const auto slash = path.rfind('/');
    const std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp-" +
                                  std::to_string(::getpid()) + "-" + std::to_string(serial);
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0) fail("cannot create", temporary);
    const auto size = static_cast<std::size_t>(info.st_size);
    for (std::size_t copied = 0; copied < size;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size - copied, 0);
        if (n <= 0) fail("cannot copy", path);
        copied += static_cast<std::size_t>(n);
    }
    write_filler(out, bytes > size ? bytes - size : 0, temporary);
    ::close(in);
    if (::close(out) != 0) fail("cannot write", temporary);
    return temporary;
}

// Runs work(i) for every i in [0, count) on `threads` threads; the first error is thrown here.
void on_threads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::string error;
    const auto worker = [&] {
        for (std::size_t i; !failed && (i = next++) < count;) {
            try {
                work(i);
            } catch (const std::exception& e) {
                if (!failed.exchange(true)) error = e.what();
            }
        }
    };
    std::vector<std::thread> others;
    for (unsigned t = 1; t < threads; ++t) others.emplace_back(worker);
    worker();
    for (std::thread& t : others) t.join();
    if (failed) throw std::runtime_error(error);
}

std::string utc_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y_%m_%d_%H_%M_%S", &utc);
    return text;
}

void run(const std::string& listing_path, const std::string& tree) {
    const Listing listing = read_listing(listing_path);
    const std::vector<Image> images = find_images(tree);
    const std::string stamp = utc_stamp();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());

    for (const std::string& dir : listing.run_dirs) make_folder(expand(dir, tree, ".", "", stamp));
    for (const Entry& entry : listing.per_run) write_file(expand(entry.path, tree, ".", "", stamp), entry.bytes);
    std::set<std::string> folders;
    for (const Image& image : images) folders.insert(image.folder);
    for (const std::string& folder : folders) {
        for (const std::string& dir : listing.folder_dirs) make_folder(expand(dir, tree, folder, "", stamp));
        for (const Entry& entry : listing.per_folder)
            write_file(expand(entry.path, tree, folder, "", stamp), entry.bytes);
    }

    const int tree_fd = ::open(tree.c_str(), O_RDONLY | O_CLOEXEC);
    if (tree_fd < 0) fail("cannot open", tree);
    std::vector<std::string> staged(images.size());
    for (std::size_t first = 0; first < images.size(); first += BATCH_SIZE) {
        const std::size_t count = std::min(BATCH_SIZE, images.size() - first);
        on_threads(count, threads, [&](std::size_t k) {
            const Image& image = images[first + k];
            for (const std::string& dir : listing.image_dirs)
                make_folder(expand(dir, tree, image.folder, image.stem, stamp));
            for (const Entry& entry : listing.per_image) {
                if (entry.photo)
                    staged[first + k] = stage_photo(image.path, entry.bytes, static_cast<unsigned>(first + k));
                else
                    write_file(expand(entry.path, tree, image.folder, image.stem, stamp), entry.bytes);
            }
        });
        if (::syncfs(tree_fd) != 0) fail("cannot flush", tree);
        on_threads(count, threads, [&](std::size_t k) {
            const std::string& temporary = staged[first + k];
            if (!temporary.empty() && ::rename(temporary.c_str(), images[first + k].path.c_str()) != 0)
                fail("cannot replace", images[first + k].path);
        });
    }
    ::close(tree_fd);
    std::printf("%zu images in %zu folders, %zu files each, the photo among them\n", images.size(), folders.size(),
                listing.per_image.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <listing> <tree>\n", argv[0]);
        return 2;
    }
    try {
        run(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mandated_floor: %s\n", e.what());
        return 1;
    }
    return 0;
}
