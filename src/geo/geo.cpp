/*
 * Provides the geometry behind placing a moment in time on a GPS track: conversion to
 * earth-centred coordinates, distances, speeds, bearings and interpolation. Every distance goes
 * through ecef_from_lla, so it is a straight line through the ellipsoid. interpolate_lat_lon
 * relies on the order that sort_trace sets up and takes its bearing from compute_bearing. The
 * functions keep no state between calls; angles enter and leave in degrees and are radians only
 * inside.
 */
#include "geo/geo.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "base/console.hpp"
#include "base/json_format.hpp"
#include "base/number.hpp"

namespace vorlane {
namespace {

constexpr double DEGREES_TO_RADIANS = std::numbers::pi / 180.0;
constexpr double RADIANS_TO_DEGREES = 180.0 / std::numbers::pi;

// The difference is taken in whole microseconds before it becomes a double, and it is negative
// when `later` is in fact the earlier time.
double seconds_between(const DateTime& later, const DateTime& earlier) {
    return static_cast<double>(later.microseconds_since(earlier)) / 1e6;
}

}  // namespace

void sort_trace(GpsTrace& points) {
    // std::sort keeps no order among equal elements, so the position and elevation act as
    // tie-breakers that give the same trace whatever order the points came in.
    std::sort(points.begin(), points.end(), [](const GeotagPoint& a, const GeotagPoint& b) {
        return std::tie(a.time, a.lat, a.lon, a.ele) < std::tie(b.time, b.lat, b.lon, b.ele);
    });
}

Ecef ecef_from_lla(double lat, double lon, double alt) {
    const double a2 = std::pow(WGS84_a, 2.0);
    const double b2 = std::pow(WGS84_b, 2.0);
    const double phi = lat * DEGREES_TO_RADIANS;
    const double lambda = lon * DEGREES_TO_RADIANS;
    // a2 * L is the ellipsoid's radius of curvature in the east-west direction. At latitude 0, L
    // is 1 / a, so x at longitude 0 is 6378137; at the pole L is 1 / b and z becomes b.
    const double L = 1.0 / std::sqrt(a2 * std::pow(std::cos(phi), 2.0) + b2 * std::pow(std::sin(phi), 2.0));
    const double x = (a2 * L + alt) * std::cos(phi) * std::cos(lambda);
    const double y = (a2 * L + alt) * std::cos(phi) * std::sin(lambda);
    const double z = (b2 * L + alt) * std::sin(phi);
    return {x, y, z};
}

double gps_distance(double lat1, double lon1, double lat2, double lon2) {
    const Ecef a = ecef_from_lla(lat1, lon1, 0.0);
    const Ecef b = ecef_from_lla(lat2, lon2, 0.0);
    // Two opposite points on the equator give 12756274 m, the diameter, not the longer way along
    // the surface.
    return std::sqrt(std::pow(a.x - b.x, 2.0) + std::pow(a.y - b.y, 2.0) + std::pow(a.z - b.z, 2.0));
}

double get_max_distance_from_start(const std::vector<GeotagPoint>& track) {
    if (track.empty()) throw std::invalid_argument("the track has no points");
    // The first point is also compared with itself, so a track of one point yields 0.
    double max_distance = 0;
    for (const GeotagPoint& point : track) {
        const double distance = gps_distance(track.front().lat, track.front().lon, point.lat, point.lon);
        if (distance > max_distance) max_distance = distance;
    }
    return max_distance;
}

std::vector<double> gps_speed(const std::vector<double>& distances, const std::vector<double>& time_deltas) {
    std::vector<double> speeds;
    // Surplus entries of the longer list are ignored, so the result is as long as the shorter one.
    const size_t n = std::min(distances.size(), time_deltas.size());
    speeds.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // The substitute avoids a division by zero: 3 m in 0 s becomes 6 m/s.
        const double dt = time_deltas[i] == 0.0 ? 0.5 : time_deltas[i];
        speeds.push_back(distances[i] / dt);
    }
    return speeds;
}

double compute_bearing(double start_lat, double start_lon, double end_lat, double end_lon) {
    start_lat *= DEGREES_TO_RADIANS;
    start_lon *= DEGREES_TO_RADIANS;
    end_lat *= DEGREES_TO_RADIANS;
    end_lon *= DEGREES_TO_RADIANS;
    double delta_lon = end_lon - start_lon;
    // Takes the short way round across the 180th meridian: from 179 to -179 degrees the difference
    // of -358 becomes +2, so the bearing points east.
    if (std::abs(delta_lon) > std::numbers::pi) {
        if (delta_lon > 0)
            delta_lon = -(2.0 * std::numbers::pi - delta_lon);
        else
            delta_lon = 2.0 * std::numbers::pi + delta_lon;
    }
    const double y = std::sin(delta_lon) * std::cos(end_lat);
    const double x =
        std::cos(start_lat) * std::sin(end_lat) - std::sin(start_lat) * std::cos(end_lat) * std::cos(delta_lon);
    // atan2 yields -180 to 180 degrees; the shift and modulo turn -90 into 270.
    return floor_mod(std::atan2(y, x) * RADIANS_TO_DEGREES + 360.0, 360.0);
}

double diff_bearing(double b1, double b2) {
    // For 350 and 10 the plain difference is 340, so the smaller angle, 20, is returned.
    const double d = std::abs(b2 - b1);
    return d > 180 ? 360 - d : d;
}

InterpolatedPosition interpolate_lat_lon(const std::vector<GeotagPoint>& points, const DateTime& t,
                                         double max_dt) {
    if (points.size() < 2)
        throw InterpolationError("a GPS trace needs at least two points to interpolate, this one has " +
                                 std::to_string(points.size()));
    const GeotagPoint& first = points.front();
    const GeotagPoint& last = points.back();
    const GeotagPoint* before = nullptr;
    const GeotagPoint* after = nullptr;

    // Both comparisons include the ends, so the other branch has t strictly inside the trace and
    // its search must find a later point.
    if (t <= first.time || t >= last.time) {
        const double dt =
            t <= first.time ? std::abs(seconds_between(first.time, t)) : seconds_between(t, last.time);
        if (dt > max_dt)
            throw InterpolationError("time t not in scope of gpx file by " + format_double(dt) + " seconds");
        Message() << "time t not in scope of gpx file by " << format_double(dt) << " seconds, extrapolating...";
        if (t <= first.time) {
            before = &points[0];
            after = &points[1];
        } else {
            before = &points[points.size() - 2];
            after = &points[points.size() - 1];
        }
        const double bearing = compute_bearing(before->lat, before->lon, after->lat, after->lon);
        // An exact hit on an end returns that point's own values, before the checks on equal times
        // and missing elevations below can throw.
        if (t == first.time) return {first.lat, first.lon, bearing, first.ele};
        if (t == last.time) return {last.lat, last.lon, bearing, last.ele};
    } else {
        for (size_t i = 1; i < points.size(); ++i) {
            // The first later point ends the search, so `before` is the last point at or before t.
            // With times 0, 5, 5, 10 and t = 5 the pair is the second 5 and the 10, which never
            // has a zero span.
            if (t < points[i].time) {
                before = &points[i - 1];
                after = &points[i];
                break;
            }
        }
    }

    const double span = seconds_between(after->time, before->time);
    if (span == 0.0)
        throw InterpolationError("two points of the GPS trace have the same time " + before->time.str() +
                                 ", cannot interpolate between them");
    // The weight is 0 at `before` and 1 at `after`, and leaves that range when extrapolating: for
    // times 0 and 10 and t = 10.5 it is 1.05, so latitudes 50.0 and 50.1 give 50.105.
    const double w = seconds_between(t, before->time) / span;
    // Equal coordinates are passed through as they are, so rounding cannot shift a position that
    // does not change.
    const double lat = before->lat == after->lat ? before->lat : before->lat - w * before->lat + w * after->lat;
    const double lon = before->lon == after->lon ? before->lon : before->lon - w * before->lon + w * after->lon;
    const double bearing = compute_bearing(before->lat, before->lon, after->lat, after->lon);
    std::optional<double> ele;
    // When `before` has no elevation the result has none either; one missing only from `after` is
    // an error.
    if (before->ele) {
        if (!after->ele)
            throw InterpolationError("the GPS trace point at " + after->time.str() +
                                     " has no elevation, cannot interpolate the elevation");
        ele = *before->ele - w * *before->ele + w * *after->ele;
    }
    return {lat, lon, bearing, ele};
}

}  // namespace vorlane
