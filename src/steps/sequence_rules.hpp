#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/datetime.hpp"
#include "base/number.hpp"

namespace vorlane {

// The images of one sequence in capture order, as parallel lists.
struct Sequence {
    std::vector<std::string> file_list;
    std::vector<double> directions;
    std::vector<std::pair<double, double>> latlons;
    std::vector<DateTime> capture_times;
};

// Sorts the points by time (ties by path) and cuts them where the time gap exceeds cutoff_time seconds
// or the distance exceeds cutoff_distance metres.
std::vector<Sequence> split_sequences(const std::vector<DateTime>& capture_times, const std::vector<double>& lats,
                                      const std::vector<double>& lons, const std::vector<std::string>& file_list,
                                      const std::vector<double>& directions, const Number& cutoff_time,
                                      const Number& cutoff_distance, bool verbose);

// Spreads equal times over the interval up to the next later time, so that every time becomes distinct
// and the order of the different times is kept. Works on times in any order.
std::vector<DateTime> interpolate_timestamp(const std::vector<DateTime>& capture_times);

// Which images of a sequence (directions already final) are near-identical to the last image kept
// before them; the first image is always kept.
std::vector<bool> find_duplicates(const std::vector<std::pair<double, double>>& latlons,
                                  const std::vector<double>& directions, double duplicate_distance,
                                  double duplicate_angle);

}  // namespace vorlane
