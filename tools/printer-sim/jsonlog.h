// The simulator's machine-readable log: one JSON object per line, flushed at
// once so that a test can wait for an event while the simulator runs.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace printersim {

// One log line under construction: {"event":"<name>", ...}.
class Event {
public:
    explicit Event(const char *name);
    Event &str(const char *key, const std::string &value);
    Event &num(const char *key, long long value);
    Event &flag(const char *key, bool value);
    Event &null(const char *key);
    // A value that is already JSON text (an array or object).
    Event &json(const char *key, const std::string &jsonText);
    const std::string &body() const { return body_; }

private:
    void key(const char *name);
    std::string body_;
};

// JSON string literal of a byte string; bytes above 0x7F are taken as Latin-1.
std::string jsonString(const std::string &bytes);

class JsonLog {
public:
    JsonLog() = default;
    ~JsonLog();
    JsonLog(const JsonLog &) = delete;
    JsonLog &operator=(const JsonLog &) = delete;

    // An empty path writes to standard output.
    bool open(const std::string &path, std::string &error);
    // Adds "ms", the milliseconds since the log was opened, and "wall_us",
    // the wall-clock time in microseconds since 1970.
    void write(const Event &event);

private:
    std::FILE *file_ = nullptr;
    bool ownsFile_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace printersim
