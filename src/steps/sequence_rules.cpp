#include "steps/sequence_rules.hpp"

#include <algorithm>
#include <map>
#include <numeric>

#include "base/console.hpp"
#include "base/json_format.hpp"
#include "geo/geo.hpp"

namespace vorlane {

std::vector<Sequence> split_sequences(const std::vector<DateTime>& capture_times, const std::vector<double>& lats,
                                      const std::vector<double>& lons, const std::vector<std::string>& file_list,
                                      const std::vector<double>& directions, const Number& cutoff_time,
                                      const Number& cutoff_distance, bool verbose) {
    std::vector<size_t> order(file_list.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (capture_times[a] != capture_times[b]) return capture_times[a] < capture_times[b];
        return file_list[a] < file_list[b];
    });

    std::vector<Sequence> sequences;
    int cut = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t i = order[k];
        bool opens = k == 0;
        if (k > 0) {
            const size_t previous = order[k - 1];
            const double gap = capture_times[i].seconds_since(capture_times[previous]);
            const double distance = gps_distance(lats[previous], lons[previous], lats[i], lons[i]);
            const bool far = distance > cutoff_distance.value();
            if (far || gap > cutoff_time.value()) {
                opens = true;
                ++cut;
                if (verbose && far) {
                    Message() << "Cut " << cut << ": Delta in distance " << format_double(distance)
                              << " meters is bigger than cutoff_distance " << cutoff_distance.text()
                              << " meters at " << file_list[i];
                } else if (verbose) {
                    Message() << "Cut " << cut << ": Delta in time " << format_double(gap)
                              << " seconds is bigger then cutoff_time " << cutoff_time.text() << " seconds at "
                              << file_list[i];
                }
            }
        }
        if (opens) sequences.emplace_back();
        Sequence& current = sequences.back();
        current.file_list.push_back(file_list[i]);
        current.directions.push_back(directions[i]);
        current.latlons.emplace_back(lats[i], lons[i]);
        current.capture_times.push_back(capture_times[i]);
    }
    return sequences;
}

// Each distinct time v that occurs c times is spread over [v, v + d) in steps of d / c, d being the time
// to the next later distinct time. The latest time borrows the interval of the one before it; when all
// times are equal, d is c seconds (one second apart). Measuring d to the next later value, not to the
// next value in the list, keeps every spread time below that next value whatever order the list has.
std::vector<DateTime> interpolate_timestamp(const std::vector<DateTime>& capture_times) {
    if (capture_times.size() < 2) return capture_times;

    struct Group {
        std::size_t count = 0;
        double interval = 0.0;  // seconds
        std::size_t taken = 0;
    };
    std::map<DateTime, Group> groups;
    for (const DateTime& time : capture_times) ++groups[time].count;

    if (groups.size() == 1) {
        Group& only = groups.begin()->second;
        only.interval = static_cast<double>(only.count);
    } else {
        for (auto it = groups.begin(); std::next(it) != groups.end(); ++it)
            it->second.interval = std::next(it)->first.seconds_since(it->first);
        groups.rbegin()->second.interval = std::next(groups.rbegin())->second.interval;
    }

    std::vector<DateTime> spread;
    spread.reserve(capture_times.size());
    for (const DateTime& time : capture_times) {
        Group& group = groups[time];
        const double step = group.interval / static_cast<double>(group.count);
        spread.push_back(time.plus_seconds(static_cast<double>(group.taken++) * step));
    }
    return spread;
}

// A run of images standing still is compared with its first image, not with each predecessor, so the
// whole run collapses onto that one image.
std::vector<bool> find_duplicates(const std::vector<std::pair<double, double>>& latlons,
                                  const std::vector<double>& directions, double duplicate_distance,
                                  double duplicate_angle) {
    std::vector<bool> duplicate(latlons.size(), false);
    size_t reference = 0;
    for (size_t i = 1; i < latlons.size(); ++i) {
        const double distance =
            gps_distance(latlons[i].first, latlons[i].second, latlons[reference].first, latlons[reference].second);
        const double angle = diff_bearing(directions[i], directions[reference]);
        if (distance < duplicate_distance && angle < duplicate_angle) {
            duplicate[i] = true;
        } else {
            reference = i;
        }
    }
    return duplicate;
}

}  // namespace vorlane
