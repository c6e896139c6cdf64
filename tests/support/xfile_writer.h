// .X files for tests and fuzz seeds: the same objects in text, binary (32- or 64-bit floats) and
// MSZIP-compressed form. The binary form is made from the text body: names, strings, braces, and
// each run of numbers as one integer list (no decimal point) or float list.
#pragma once

#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vemtrax::test_support {

enum class XForm { Text, Binary32, Binary64, TextZip, BinaryZip };

inline void PutLe(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Binary tokens of a text body (without the header).
inline std::string BinaryBody(const std::string& text, int floatBytes) {
    std::string out;
    std::vector<std::string> run;  // numbers waiting to be written as one list
    auto flush = [&] {
        if (run.empty()) return;
        bool floats = false;
        for (const auto& n : run) floats |= n.find_first_of(".eE") != std::string::npos;
        PutLe(out, floats ? 7 : 6, 2);
        PutLe(out, static_cast<std::uint32_t>(run.size()), 4);
        for (const auto& n : run) {
            if (!floats) {
                PutLe(out, static_cast<std::uint32_t>(std::strtoul(n.c_str(), nullptr, 10)), 4);
            } else if (floatBytes == 8) {
                const double d = std::strtod(n.c_str(), nullptr);
                char b[8];
                std::memcpy(b, &d, 8);
                out.append(b, 8);
            } else {
                const float f = std::strtof(n.c_str(), nullptr);
                char b[4];
                std::memcpy(b, &f, 4);
                out.append(b, 4);
            }
        }
        run.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == ';') {
            ++i;
        } else if (c == '{' || c == '}') {
            flush();
            PutLe(out, c == '{' ? 0x0A : 0x0B, 2);
            ++i;
        } else if (c == '"') {
            flush();
            const std::size_t end = text.find('"', i + 1);
            PutLe(out, 2, 2);
            PutLe(out, static_cast<std::uint32_t>(end - i - 1), 4);
            out += text.substr(i + 1, end - i - 1);
            PutLe(out, 0x14, 2);  // terminated by a semicolon
            i = end + 1;
        } else {
            std::size_t end = i;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
                   std::strchr("{}\",;", text[end]) == nullptr)
                ++end;
            const std::string word = text.substr(i, end - i);
            if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
                run.push_back(word);
            } else {
                flush();
                PutLe(out, 1, 2);
                PutLe(out, static_cast<std::uint32_t>(word.size()), 4);
                out += word;
            }
            i = end;
        }
    }
    flush();
    return out;
}

// MSZIP: the expanded size of the whole file, then blocks of at most 32 KiB, each "CK" and raw
// deflate data that may refer back into the block before.
inline std::string Mszip(const std::string& body) {
    std::string out;
    PutLe(out, static_cast<std::uint32_t>(body.size() + 16), 4);
    std::string previous;
    for (std::size_t at = 0; at < body.size(); at += 32768) {
        const std::string block = body.substr(at, 32768);
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        if (!previous.empty())
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(previous.data()),
                                 static_cast<uInt>(previous.size()));
        std::string packed(deflateBound(&z, block.size()) + 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
        z.avail_in = static_cast<uInt>(block.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(z.total_out);
        deflateEnd(&z);
        PutLe(out, static_cast<std::uint32_t>(block.size()), 2);
        PutLe(out, static_cast<std::uint32_t>(packed.size() + 2), 2);
        out += "CK" + packed;
        previous = block;
    }
    return out;
}

// A whole file of the text body (objects only, no header) in the given form.
inline std::string XFile(const std::string& body, XForm form) {
    switch (form) {
        case XForm::Text:
            return "xof 0303txt 0032\n" + body;
        case XForm::Binary32:
            return "xof 0303bin 0032" + BinaryBody(body, 4);
        case XForm::Binary64:
            return "xof 0303bin 0064" + BinaryBody(body, 8);
        case XForm::TextZip:
            return "xof 0303tzip0032" + Mszip(body);
        case XForm::BinaryZip:
            return "xof 0303bzip0032" + Mszip(BinaryBody(body, 4));
    }
    return {};
}

}  // namespace vemtrax::test_support
