// geo/: geodesy on GPS points: the point and track types, distances, bearings, interpolation along a track.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/datetime.hpp"

namespace vorlane {

// WGS84 ellipsoid, metres.
constexpr double WGS84_a = 6378137.0;
constexpr double WGS84_b = 6356752.314245;

// One GPS sample: time without zone, latitude and longitude in degrees, elevation in metres.
struct GeotagPoint {
    DateTime time;
    double lat = 0.0;
    double lon = 0.0;
    std::optional<double> ele;
};

// A GPS trace: geotag points in ascending time order, equal times ordered by latitude, longitude and
// elevation.
using GpsTrace = std::vector<GeotagPoint>;

// Sorts points by time, then latitude, longitude and elevation (a point without one first).
void sort_trace(GpsTrace& points);

struct Ecef {
    double x;
    double y;
    double z;
};

// Earth-centred, earth-fixed coordinates in metres of a position in degrees and metres above the ellipsoid.
Ecef ecef_from_lla(double lat, double lon, double alt);

// Chord distance in metres between two positions (degrees), both taken at altitude 0.
double gps_distance(double lat1, double lon1, double lat2, double lon2);

// Largest gps_distance from the first point to any point; throws std::invalid_argument on an empty track.
double get_max_distance_from_start(const std::vector<GeotagPoint>& track);

// Metres per second for each (distance, time delta) pair; a delta of exactly 0 counts as 0.5 s.
std::vector<double> gps_speed(const std::vector<double>& distances, const std::vector<double>& time_deltas);

// Initial great-circle bearing from start to end, degrees in [0, 360).
double compute_bearing(double start_lat, double start_lon, double end_lat, double end_lon);

// Angle between two bearings, in [0, 180] for bearings in [0, 360).
double diff_bearing(double b1, double b2);

struct InterpolatedPosition {
    double lat;
    double lon;
    double bearing;
    std::optional<double> ele;
};

// Why a position cannot be interpolated; what() is the text shown to the user.
class InterpolationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Position, bearing and elevation at t along a time-sorted trace. Up to max_dt seconds beyond either end
// the end segment is extrapolated (with a notice on standard output); throws InterpolationError otherwise.
InterpolatedPosition interpolate_lat_lon(const std::vector<GeotagPoint>& points, const DateTime& t,
                                         double max_dt = 1.0);

}  // namespace vorlane
