// Writes "License Agreement.rtf", the document of the licence viewer: our
// notice, then the GNU General Public License as COPYING holds it, so that the
// viewer always shows the very text the repository ships. Built and run by the
// build (resources/Resources.cmake):
//
//   make_license_rtf COPYING "License Agreement.rtf"
//
// COPYING is plain ASCII text: paragraphs separated by empty lines, lines
// wrapped at 72 columns. Ordinary paragraphs are joined into one line each so
// that the viewer wraps them at its own width; the centred titles are centred
// and bold, the numbered section titles bold, and the indented sample notices
// keep their lines.
#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Escape(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x80) {
            // COPYING is ASCII; should that change, keep every byte visible.
            static const char* digits = "0123456789abcdef";
            out += "\\'";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::size_t Indent(const std::string& line)
{
    std::size_t n = 0;
    while (n < line.size() && line[n] == ' ')
        ++n;
    return n;
}

std::string Trim(const std::string& line)
{
    const std::size_t start = Indent(line);
    std::size_t end = line.size();
    while (end > start && std::isspace(static_cast<unsigned char>(line[end - 1])))
        --end;
    return line.substr(start, end - start);
}

// Joins the lines with single blanks.
std::string Reflow(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines) {
        if (!joined.empty())
            joined += ' ';
        joined += Trim(line);
    }
    std::string out;
    for (const char c : joined) {
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += c;
    }
    return out;
}

bool IsSectionTitle(const std::vector<std::string>& lines)
{
    if (lines.size() != 1)
        return false;
    const std::string text = Trim(lines[0]);
    std::size_t i = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    return i > 0 && text.compare(i, 2, ". ") == 0 && text.size() < 60;
}

const char* kNotice =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Sans;}}\\uc1\\f0\n"
    "\\pard\\qc{\\b\\fs32 Sivlo License Agreement}\\par\n"
    "\\pard\\qc Copyright \\'a9 Korvia.\\par\\pard\\par\n"
    "\\pard Sivlo is free software: you can redistribute it and/or modify it under the terms of the "
    "GNU General Public License as published by the Free Software Foundation, either version 3 of the "
    "License, or (at your option) any later version ({\\i GPL-3.0-or-later}).\\par\\par\n"
    "Sivlo is distributed in the hope that it will be useful, but {\\b WITHOUT ANY WARRANTY}; without even "
    "the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU General "
    "Public License below for more details.\\par\\par\n"
    "The libraries that Sivlo uses keep their own licences; the acknowledgements (Help \\emdash  "
    "Acknowledgements) list them.\\par\\par\\par\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_license_rtf COPYING OUTPUT.rtf\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "make_license_rtf: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<std::vector<std::string>> paragraphs(1);
    std::string line;
    while (std::getline(in, line)) {
        if (Trim(line).empty()) {
            if (!paragraphs.back().empty())
                paragraphs.emplace_back();
        } else {
            paragraphs.back().push_back(line);
        }
    }
    if (paragraphs.back().empty())
        paragraphs.pop_back();

    std::ostringstream rtf;
    rtf << kNotice;
    bool first = true;
    for (const auto& lines : paragraphs) {
        bool allIndented = lines.size() > 1;
        for (const std::string& l : lines)
            allIndented = allIndented && Indent(l) > 0;
        if (Indent(lines[0]) >= 10) {
            rtf << "\\pard\\qc{\\b" << (first ? "\\fs28 " : " ");
            for (std::size_t i = 0; i < lines.size(); ++i)
                rtf << (i ? "\\line " : "") << Escape(Trim(lines[i]));
            rtf << "}\\par\\pard\\par\n";
        } else if (IsSectionTitle(lines)) {
            rtf << "\\pard{\\b " << Escape(Trim(lines[0])) << "}\\par\\par\n";
        } else if (allIndented) {
            rtf << "\\pard ";
            for (std::size_t i = 0; i < lines.size(); ++i)
                rtf << (i ? "\\line " : "") << Escape(Trim(lines[i]));
            rtf << "\\par\\par\n";
        } else {
            rtf << "\\pard " << Escape(Reflow(lines)) << "\\par\\par\n";
        }
        first = false;
    }
    rtf << "}\n";

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << rtf.str();
    out.close();
    if (!out) {
        std::cerr << "make_license_rtf: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
