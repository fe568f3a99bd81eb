/*
 * Shows what the next upload would send without sending it. The import path is read once into an
 * UploadPreview, and the table, the GeoJSON file and the map page are all made from that one
 * object, so they describe the same state. The table is printed on each successful reading, the
 * two files only when their options are given.
 */
#include <memory>
#include <optional>
#include <string>

#include "base/console.hpp"
#include "base/file_io.hpp"
#include "commands/arg_parser.hpp"
#include "commands/command.hpp"
#include "commands/option_groups.hpp"
#include "commands/step_args.hpp"
#include "log_store/step_import_path.hpp"
#include "preview/preview_geojson.hpp"
#include "preview/preview_page.hpp"
#include "preview/preview_table.hpp"
#include "preview/upload_preview.hpp"

namespace vorlane {
namespace {

class PreviewCommand : public Command {
public:
    PreviewCommand()
        : Command("preview",
                  "Preview tool : Show the sequences the next upload would send and the images it would leave "
                  "out, as a table, a GeoJSON file or a map page, without the network.") {}

    void add_basic_arguments(ArgumentParser& parser) const override {
        add_skip_subfolders_argument(parser);
        parser.add_option(
            {.name = "geojson",
             .help = "Write the sequences and images as a GeoJSON FeatureCollection into this file."});
        parser.add_option(
            {.name = "html", .help = "Write a self-contained page with the sequences on a map into this file."});
    }
    void add_advanced_arguments(ArgumentParser&) const override {}
    // Only reads the import path: it takes no lock and runs beside a run that writes.
    void run(const OptionRecord& args) const override {
        // geojson and html start empty, and one that is still empty after take means that its file
        // is not wanted.
        std::optional<std::string> import_path, geojson, html;
        bool skip_subfolders = false;
        take(args, "import_path", import_path);
        take(args, "skip_subfolders", skip_subfolders);
        take(args, "geojson", geojson);
        take(args, "html", html);
        const std::string folder = step_import_path(import_path, std::nullopt);
        // The reading comes before any output, so if it throws, no table is printed and no file is
        // replaced.
        const UploadPreview preview = read_upload_preview(folder, skip_subfolders);
        for (const std::string& line : preview_table_lines(preview)) print_line(line);
        if (geojson) {
            // The message follows the write, so a write that throws is not reported as done. The
            // page comes after this file, so it is not written either in that case.
            write_file_atomically(*geojson, preview_geojson_text(preview));
            Message() << "GeoJSON written to " << *geojson;
        }
        if (html) {
            write_file_atomically(*html, preview_page(preview));
            Message() << "Map page written to " << *html;
        }
    }
};

}  // namespace

std::unique_ptr<Command> make_preview_command() { return std::make_unique<PreviewCommand>(); }

}  // namespace vorlane
