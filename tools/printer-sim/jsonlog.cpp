/*
 * Builds JSON log lines by appending to a string, and writes each one with timestamps to a file or
 * to standard output. An Event opens its object and adds ,"key":value pairs but never closes it.
 * JsonLog::write adds the ms and wall_us fields and the final brace, so an Event body is complete
 * JSON only once written.
 */
#include "jsonlog.h"

#include <cerrno>
#include <cstring>

namespace printersim {

std::string jsonString(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text = "\"";
    for (unsigned char c : bytes) {
        switch (c) {
        case '"':
            text += "\\\"";
            break;
        case '\\':
            text += "\\\\";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\t':
            text += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                text += "\\u00";
                text += digits[c >> 4];
                text += digits[c & 0x0F];
            } else {
                text += static_cast<char>(c);
            }
        }
    }
    return text + "\"";
}

Event::Event(const char *name) : body_("{\"event\":" + jsonString(name)) {}

void Event::key(const char *name)
{
    body_ += ',';
    body_ += jsonString(name);
    body_ += ':';
}

Event &Event::str(const char *name, const std::string &value)
{
    key(name);
    body_ += jsonString(value);
    return *this;
}

Event &Event::num(const char *name, long long value)
{
    key(name);
    body_ += std::to_string(value);
    return *this;
}

Event &Event::flag(const char *name, bool value)
{
    key(name);
    body_ += value ? "true" : "false";
    return *this;
}

Event &Event::null(const char *name)
{
    key(name);
    body_ += "null";
    return *this;
}

Event &Event::json(const char *name, const std::string &jsonText)
{
    key(name);
    // The text is appended unchecked, so the caller must pass valid JSON.
    body_ += jsonText;
    return *this;
}

JsonLog::~JsonLog()
{
    // Standard output is never owned, so only a file opened by open is closed.
    if (ownsFile_)
        std::fclose(file_);
}

bool JsonLog::open(const std::string &path, std::string &error)
{
    if (path.empty()) {
        file_ = stdout;
        return true;
    }
    // Opened for appending, so lines from earlier runs stay in the file.
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    ownsFile_ = true;
    return true;
}

void JsonLog::write(const Event &event)
{
    // Events are dropped until open has succeeded.
    if (!file_)
        return;
    // start_ is set when the JsonLog is constructed, so ms counts from construction.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    // Wall-clock microseconds too, so that benchmarks can set the log beside
    // another program's clock on this machine.
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    std::fprintf(file_, "%s,\"ms\":%lld,\"wall_us\":%lld}\n", event.body().c_str(),
                 static_cast<long long>(ms.count()), static_cast<long long>(wall.count()));
    std::fflush(file_);
}

} // namespace printersim
