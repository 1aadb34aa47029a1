// Names for the cases of parametrised suites, made from what each case is,
// so that they read the same in every build and ctest -R can pick one.
// GoogleTest allows letters, digits and underscores only.
#ifndef MORVANTE_TESTS_CASE_NAMES_H
#define MORVANTE_TESTS_CASE_NAMES_H

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/machine.h"

// Text as a name: runs of letters and digits kept, every other character
// spelt as a word, the parts joined by underscores; a run of four or more of
// one character written once with its count. "" is "Empty".
inline std::string case_name(const std::string& text) {
    std::vector<std::string> parts;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t run = 1;
        while (i + run < text.size() && text[i + run] == text[i]) ++run;
        std::string part;
        if (std::isalnum(c) && run < 4) {
            while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) part += text[i++];
            parts.push_back(part);
            continue;
        }
        switch (c) {
        case ' ': part = "Blank"; break;
        case '\t': part = "Tab"; break;
        case '\r': part = "Cr"; break;
        case '"': part = "Quote"; break;
        case '+': part = "Plus"; break;
        case '-': part = "Minus"; break;
        case '.': part = "Dot"; break;
        case '/': part = "Slash"; break;
        case '?': part = "Question"; break;
        default:
            if (std::isalnum(c)) {
                part = std::string(1, static_cast<char>(c));
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "x%02X", c);
                part = hex;
            }
        }
        if (run >= 4) {
            part += "Times" + std::to_string(run);
            i += run;
        } else {
            ++i;
        }
        parts.push_back(part);
    }
    if (parts.empty()) return "Empty";
    std::string name = parts[0];
    for (size_t k = 1; k < parts.size(); ++k) name += "_" + parts[k];
    return name;
}

// A byte as two hex digits, a signed number with its sign spelt out.
inline std::string hex_name(unsigned value, int digits = 2) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}
inline std::string signed_name(long value) {
    return value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value);
}

inline std::string uart_name(sim::UartModel model) {
    switch (model) {
    case sim::UartModel::Absent: return "NoUart";
    case sim::UartModel::U8250: return "Uart8250";
    case sim::UartModel::U16450: return "Uart16450";
    case sim::UartModel::U16550A: return "Uart16550A";
    }
    return "UnknownUart";
}

inline std::string rule_name(sim::ThreRule rule) {
    return rule == sim::ThreRule::OnEnableEdge ? "OnEnableEdge" : "OnEveryWrite";
}

#endif
