#include "host/command_line.hpp"

namespace plenora::host {
namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> split_command_line(std::u16string_view line) {
    std::vector<std::u16string> arguments;
    std::size_t i = 0;

    // The program name has to be a valid path, so quotes only group and a
    // backslash is an ordinary character.
    std::u16string program;
    bool quoted = false;
    for (; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && is_blank(c)) {
            break;
        } else {
            program += c;
        }
    }
    arguments.push_back(std::move(program));

    for (;;) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i == line.size()) return arguments;

        std::u16string argument;
        quoted = false;
        while (i < line.size() && (quoted || !is_blank(line[i]))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == u'\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == u'"') {
                // 2n backslashes and a quote: n backslashes and a delimiter;
                // 2n+1: n backslashes and a literal quote.
                argument.append(backslashes / 2, u'\\');
                if (backslashes % 2 == 1) {
                    argument += u'"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    // A doubled quote inside quotes is one literal quote, and
                    // the quoted block goes on.
                    argument += u'"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(backslashes, u'\\');
                if (i < line.size() && (quoted || !is_blank(line[i]))) argument += line[i++];
            }
        }
        arguments.push_back(std::move(argument));
    }
}

}  // namespace plenora::host
