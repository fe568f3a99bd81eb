/*
 * Builds the preview page as one string, with styles, scripts and data all inlined. The sequences
 * reach the page twice: as GeoJSON that the script draws on the map, and as ready-made HTML in the
 * legend and the table. Both use sequence_colour with the same index, which is what ties a row to
 * its line. Text from file and folder names is escaped according to where it lands, by
 * html_escaped in markup and by script_json in the script element.
 */
#include "preview/preview_page.hpp"

#include <string_view>

#include "base/utils.hpp"
#include "preview/leaflet_assets.hpp"
#include "preview/preview_geojson.hpp"
#include "preview/preview_table.hpp"

namespace vorlane {
namespace {

// Works character by character on the input, so the ampersands of the entities it adds are not
// escaped a second time. Single quotes pass unchanged, which suits element text and double-quoted
// attributes.
std::string html_escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// JSON text safe inside a script element: '<', '>' and '&' only occur in strings, where \u escapes
// stand for them.
std::string script_json(const std::string& json) {
    std::string out;
    for (const char c : json) {
        if (c == '<')
            out += "\\u003c";
        else if (c == '>')
            out += "\\u003e";
        else if (c == '&')
            out += "\\u0026";
        else
            out += c;
    }
    return out;
}

// Numbers and colours follow the order of preview.sequences, as in the GeoJSON, so row 3 is the
// sequence that a popup on the map calls 3.
std::string table_html(const UploadPreview& preview) {
    std::string html =
        "<table id=\"sequences\"><tr><th></th><th>#</th><th>folder</th><th>images</th>"
        "<th>first capture</th><th>last capture</th><th>km</th><th>MB</th></tr>\n";
    for (std::size_t n = 0; n < preview.sequences.size(); ++n) {
        const SequencePreview& s = preview.sequences[n];
        // Cells with the class "n" are right-aligned by the style sheet in preview_page; numeric
        // columns need the class to line up.
        html += "<tr><td><i style=\"background:" + sequence_colour(n) + "\"></i></td><td class=\"n\">" +
                std::to_string(n + 1) + "</td><td>" + html_escaped(force_decode(s.folder)) +
                "</td><td class=\"n\">" + std::to_string(s.images.size()) + "</td><td>" +
                html_escaped(readable_capture_time(s.start)) + "</td><td>" +
                html_escaped(readable_capture_time(s.end)) + "</td><td class=\"n\">" +
                kilometres_text(s.length_km) + "</td><td class=\"n\">" + megabytes_text(s.bytes) + "</td></tr>\n";
    }
    html += "</table>\n";
    // Derived by subtraction, so it covers every image that to_upload() does not count, whatever
    // its reason.
    const std::size_t left_out = preview.images.size() - preview.to_upload();
    html += "<p id=\"left-out\">" +
            (left_out == 0 ? std::string("No image left out.")
                           : "Left out: " + std::to_string(left_out) + " images (" +
                                 html_escaped(left_out_counts(preview)) + ").") +
            "</p>\n";
    return html;
}

// Draws the features of `preview`: lines first, then the photos left out, then those to upload on top.
constexpr const char* PAGE_SCRIPT = R"(
(function () {
  var map = L.map('map');
  L.tileLayer('https://tile.openstreetmap.org/{z}/{x}/{y}.png', {
    maxZoom: 19,
    attribution: '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors'
  }).addTo(map);
  var bounds = L.latLngBounds([]);
  var lines = [], leftOut = [], toUpload = [];
  preview.features.forEach(function (f) {
    if (!f.geometry) return;
    if (f.geometry.type === 'LineString') lines.push(f);
    else if (f.properties.state === 'to upload') toUpload.push(f);
    else leftOut.push(f);
  });
  function text(value) {
    var span = document.createElement('span');
    span.textContent = value === null || value === undefined ? '-' : String(value);
    return span.innerHTML;
  }
  lines.forEach(function (f) {
    var points = f.geometry.coordinates.map(function (c) { return [c[1], c[0]]; });
    L.polyline(points, {color: f.properties.colour, weight: 4, opacity: 1}).addTo(map)
      .bindPopup('Sequence ' + text(f.properties.number) + ': ' + text(f.properties.folder) + ', ' +
                 text(f.properties.images) + ' images');
    points.forEach(function (p) { bounds.extend(p); });
  });
  leftOut.concat(toUpload).forEach(function (f) {
    var p = f.properties, c = f.geometry.coordinates;
    L.circleMarker([c[1], c[0]], {radius: 5, color: '#ffffff', weight: 1, fillColor: p.colour, fillOpacity: 1})
      .addTo(map)
      .bindPopup('<b>' + text(p.file) + '</b><br>time: ' + text(p.capture_time) + '<br>heading: ' +
                 text(p.heading === null ? null : p.heading.toFixed(1) + '\u00b0') +
                 (p.reason ? '<br>left out: ' + text(p.reason) : '<br>sequence ' + text(p.sequence)));
    bounds.extend([c[1], c[0]]);
  });
  if (bounds.isValid())
    map.fitBounds(bounds, {padding: [PADDING, PADDING], maxZoom: 18, animate: false});
  else
    map.setView([0, 0], 1);
})();
)";

// One entry per sequence, then three fixed entries for the colours of left_out_colour. The fixed
// ones appear even when no image was left out.
std::string legend_html(const UploadPreview& preview) {
    std::string html = "<div id=\"legend\">";
    for (std::size_t n = 0; n < preview.sequences.size(); ++n) {
        html += "<span><i style=\"background:" + sequence_colour(n) + "\"></i>sequence " + std::to_string(n + 1) +
                " (" + html_escaped(force_decode(preview.sequences[n].folder)) + ")</span>";
    }
    html += "<span><i style=\"background:" + left_out_colour("duplicate") + "\"></i>duplicate</span>";
    html +=
        "<span><i style=\"background:" + left_out_colour("already uploaded") + "\"></i>already uploaded</span>";
    // "not written" has no colour of its own in left_out_colour, so this fetches the fallback
    // shared by all remaining reasons. Giving that reason a colour there would change this entry
    // too.
    html += "<span><i style=\"background:" + left_out_colour("not written") +
            "\"></i>left out (not written, outside the trace, ...)</span>";
    return html + "</div>\n";
}

// Edits its own copy of the text. The search resumes behind the inserted text, so a replacement
// that contains `from` is not expanded again. `from` must not be empty: an empty text matches
// everywhere and the loop would not end.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::string preview_page(const UploadPreview& preview) {
    // Escaped once here, because the same string goes into both the title element and the heading.
    const std::string title = "Upload preview: " + html_escaped(force_decode(preview.import_path));
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
                       "</title>\n<style>\n";
    // Leaflet's rules come before those of the page, so that where both apply with equal weight
    // the page's own rules win.
    page += leaflet_css();
    page +=
        "\n</style>\n<style>\n"
        "html, body { margin: 0; font: 14px sans-serif; }\n"
        "#map { height: " +
        std::to_string(PREVIEW_MAP_HEIGHT) +
        "px; background: #f4f3ef; }\n"
        "#legend, h1, table, p { margin: 8px 12px; }\n"
        "h1 { font-size: 16px; }\n"
        "#legend span { margin-right: 16px; white-space: nowrap; }\n"
        "i { display: inline-block; width: 12px; height: 12px; border-radius: 6px; margin-right: 4px; "
        "vertical-align: middle; }\n"
        "table { border-collapse: collapse; }\n"
        "th, td { padding: 2px 8px; text-align: left; border-bottom: 1px solid #ddd; }\n"
        "td.n { text-align: right; }\n"
        "</style>\n</head>\n<body>\n<div id=\"map\"></div>\n";
    // The map div is already in the body at this point; legend, heading and table follow below it.
    page += legend_html(preview);
    page += "<h1>" + title + "</h1>\n";
    page += table_html(preview);
    page += "<script>\n";
    // The order of the three scripts matters: Leaflet defines L, the next one defines the global
    // `preview`, and the last uses both. They come after the map div because L.map('map') looks
    // the element up as soon as it runs.
    page += leaflet_js();
    page +=
        "\n</script>\n<script>\nvar preview = " + script_json(preview_geojson_text(preview)) + ";\n</script>\n";
    // The script is a raw string without formatting, so the number is put in by text replacement.
    // Both occurrences of PADDING change, giving [60, 60]. The match is case-sensitive and leaves
    // the option name `padding` alone; the word must not appear in capitals elsewhere in the
    // script.
    page += "<script>" + replaced(PAGE_SCRIPT, "PADDING", std::to_string(PREVIEW_MAP_PADDING)) +
            "</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace vorlane
