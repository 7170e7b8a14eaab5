#include "lv2/ttl_writer.h"

#include <cstdlib>

namespace ttl {

std::string number(double v) {
    char text[64];
    const float want = static_cast<float>(v);
    for (int places = 1; places <= 9; ++places) {
        std::snprintf(text, sizeof text, "%.*f", places, static_cast<double>(want));
        if (std::strtof(text, nullptr) == want) return text;
    }
    std::snprintf(text, sizeof text, "%.9e", static_cast<double>(want));
    return text;
}

std::FILE* open(const std::string& dir, const char* name) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return f;
}

void close(std::FILE* f, const char* name) {
    if (std::ferror(f) || std::fclose(f) != 0) {
        std::fprintf(stderr, "%s: write failed\n", name);
        std::exit(1);
    }
}

std::string quoted(const char* s) {
    std::string q = "\"";
    for (; *s; ++s) {
        if (*s == '"' || *s == '\\') q += '\\';
        q += *s;
    }
    return q + "\"";
}

}  // namespace ttl
