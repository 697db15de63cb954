// SPDX-License-Identifier: MIT
#include "content/json_source.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>

namespace content {

namespace {

// Walks the text for the parser and remembers the offset of the last character it read,
// so a parse callback knows where the token it is told about ends.
struct TrackingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* p = nullptr;
    const char* base = nullptr;
    std::size_t* last = nullptr;

    reference operator*() const {
        *last = static_cast<std::size_t>(p - base);
        return *p;
    }
    TrackingIterator& operator++() {
        ++p;
        return *this;
    }
    TrackingIterator operator++(int) {
        auto old = *this;
        ++p;
        return old;
    }
    friend bool operator==(const TrackingIterator& a, const TrackingIterator& b) {
        return a.p == b.p;
    }
};

bool isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// The first character of the token whose last read character is at `pos`.
std::size_t tokenStart(std::string_view text, std::size_t pos) {
    if (text.empty()) return 0;
    if (pos >= text.size()) pos = text.size() - 1;
    char c = text[pos];
    if (c == '"') {
        // Back to the opening quote: one not escaped by an odd run of backslashes.
        for (std::size_t i = pos; i-- > 0;) {
            if (text[i] != '"') continue;
            std::size_t slashes = 0;
            for (std::size_t j = i; j-- > 0 && text[j] == '\\';) ++slashes;
            if (slashes % 2 == 0) return i;
        }
        return pos;
    }
    if (c == '{' || c == '[') return pos;
    if (!isTokenChar(c) && pos > 0) --pos;  // a number is read one character past its end
    while (pos > 0 && isTokenChar(text[pos - 1])) --pos;
    return pos;
}

// nlohmann's message without its exception prefix and its own (byte-counted) position.
std::string syntaxMessage(const std::string& what) {
    auto at = what.find("syntax error");
    if (at != std::string::npos) return what.substr(at);
    auto colon = what.find(": ");
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

}  // namespace

std::pair<int, int> lineColumn(std::string_view text, std::size_t offset) {
    if (offset > text.size()) offset = text.size();
    int line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;  // count characters, not the continuation bytes of UTF-8
        }
    }
    return {line, column};
}

std::string pointerStep(std::string_view key) {
    std::string out = "/";
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

JsonSource::JsonSource(std::string file, std::string text, std::vector<Error>& errors)
    : file_(std::move(file)), text_(std::move(text)) {
    walk(Index::No, &errors);
}

void JsonSource::walk(Index index, std::vector<Error>* errors) {
    std::size_t last = 0;
    // One step of the path to the value being read: a member's key or an element's index.
    // The pointer is made into text only when it is needed.
    struct Step {
        std::string key;
        std::size_t index = 0;
        bool isIndex = false;
    };
    // An open object or array. Kept when closed, so a later one reuses its storage.
    struct Frame {
        bool array = false;
        std::size_t next = 0;
        std::vector<std::string> keys;  // an object's keys while it has few
        std::set<std::string> manyKeys;
    };
    std::vector<Frame> frames;
    std::size_t depth = 0;
    std::vector<Step> path;
    auto current = [&] {
        std::string s;
        for (const auto& step : path) {
            if (step.isIndex) {
                s += '/';
                s += std::to_string(step.index);
            } else {
                s += pointerStep(step.key);
            }
        }
        return s;
    };
    auto record = [&](std::size_t offset) {
        if (index == Index::Yes) offsets_.emplace(current(), tokenStart(text_, offset));
    };
    // True when `key` was already a key of the innermost object.
    auto repeated = [&](const std::string& key) {
        constexpr std::size_t kFew = 16;
        Frame& f = frames[depth - 1];
        if (f.keys.size() < kFew) {
            if (std::find(f.keys.begin(), f.keys.end(), key) != f.keys.end()) return true;
            f.keys.push_back(key);
            return false;
        }
        if (f.manyKeys.empty()) f.manyKeys.insert(f.keys.begin(), f.keys.end());
        return !f.manyKeys.insert(key).second;
    };
    auto elementStart = [&] {
        if (depth == 0) {
            record(last);
        } else if (frames[depth - 1].array) {
            path.push_back({{}, frames[depth - 1].next, true});
            record(last);
        }
        // An object member's step was pushed with its key.
    };
    auto elementEnd = [&] {
        if (depth == 0) return;
        if (frames[depth - 1].array) ++frames[depth - 1].next;
        path.pop_back();
    };
    using Event = nlohmann::json::parse_event_t;
    auto callback = [&](int, Event event, nlohmann::json& parsed) {
        switch (event) {
            case Event::key: {
                const auto& key = parsed.get_ref<const std::string&>();
                if (errors && depth > 0 && repeated(key)) {
                    Error e{file_, current() + pointerStep(key), 0, 0,
                            "duplicate key '" + key + "'"};
                    auto [l, c] = lineColumn(text_, tokenStart(text_, last));
                    e.line = l;
                    e.column = c;
                    errors->push_back(std::move(e));
                }
                path.push_back({key, 0, false});
                record(last);
                break;
            }
            case Event::value:
                elementStart();
                elementEnd();
                break;
            case Event::object_start:
            case Event::array_start: {
                elementStart();
                if (depth == frames.size()) frames.emplace_back();
                Frame& f = frames[depth++];
                f.array = event == Event::array_start;
                f.next = 0;
                f.keys.clear();
                f.manyKeys.clear();
                break;
            }
            case Event::object_end:
            case Event::array_end:
                if (depth > 0) --depth;
                elementEnd();
                break;
        }
        return true;
    };
    TrackingIterator first{text_.data(), text_.data(), &last};
    TrackingIterator end{text_.data() + text_.size(), text_.data(), &last};
    try {
        auto value = nlohmann::json::parse(first, end, callback, true, false);
        if (index == Index::Yes) return;  // the value was kept the first time
        value_ = std::move(value);
        parsed_ = true;
    } catch (const nlohmann::json::parse_error& e) {
        if (!errors) return;
        std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        std::string message = syntaxMessage(e.what());
        // A whole token that came where it may not: point at its start.
        if (message.find("unexpected") != std::string::npos &&
            message.find("literal") != std::string::npos) {
            offset = tokenStart(text_, offset);
        }
        auto [l, c] = lineColumn(text_, offset);
        errors->push_back({file_, "", l, c, message});
    } catch (const nlohmann::json::out_of_range& e) {
        if (!errors) return;
        // A number too large for a double ("1e400"): at the number just read.
        auto [l, c] = lineColumn(text_, tokenStart(text_, last));
        std::string what = e.what();
        auto close = what.find("] ");
        errors->push_back(
            {file_, "", l, c, close == std::string::npos ? what : what.substr(close + 2)});
    } catch (const std::exception& e) {
        if (errors) errors->push_back({file_, "", 0, 0, std::string("cannot parse: ") + e.what()});
    }
}

void JsonSource::locate(Error& error) {
    if (error.line > 0) return;
    if (!indexed_) {
        // Only content with errors pays for the index: a second walk over the text.
        walk(Index::Yes, nullptr);
        indexed_ = true;
    }
    std::string p = error.pointer;
    for (;;) {
        auto it = offsets_.find(p);
        if (it != offsets_.end()) {
            auto [l, c] = lineColumn(text_, it->second);
            error.line = l;
            error.column = c;
            return;
        }
        if (p.empty()) return;
        p.erase(p.rfind('/'));
    }
}

}  // namespace content
