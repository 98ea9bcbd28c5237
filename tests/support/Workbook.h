#pragma once
// A workbook file read back by an independent reader (openpyxl, through ReadWorkbook.py
// beside this file), so tests compare what a spreadsheet program would see: values with
// their types, number formats and fonts, cell by cell.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct TWorkbookCell {
    nlohmann::json Value;
    std::string Type; ///< "n" number, "s" text, "b" truth value
    std::string Format;
    std::string FontName;
    double FontSize = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    std::string Colour; ///< "RRGGBB"; empty when automatic

    std::string Text() const { return Value.is_string() ? Value.get<std::string>() : Value.dump(); }
    double Number() const { return Value.get<double>(); }
};

struct TWorkbookSheet {
    std::string Name;
    int Rows = 0;
    std::map<std::pair<int, int>, TWorkbookCell> Cells;

    /// The cell at a row and column (from 1); nullptr when empty.
    const TWorkbookCell* At(int row, int col) const {
        auto found = Cells.find({row, col});
        return found == Cells.end() ? nullptr : &found->second;
    }
    /// The text of a cell ("" when empty).
    std::string Text(int row, int col) const {
        const TWorkbookCell* cell = At(row, col);
        return cell ? cell->Text() : "";
    }
};

inline std::string ReadWorkbookScript() {
    const char* source = std::getenv("CLN_TEST_SOURCE_DIR");
    return std::string(source ? source : CLN_SOURCE_DIR) + "/tests/support/ReadWorkbook.py";
}

/// Every sheet of the file; std::runtime_error when the reader cannot read it. With `rows`,
/// only the cells of the first rows and of the last row are read (all rows are counted). The
/// reader is Debian's package, so it runs with the system's interpreter.
inline std::vector<TWorkbookSheet> ReadWorkbook(const std::string& path, int rows = 0) {
    std::string command = "/usr/bin/python3 '" + ReadWorkbookScript() + "' '" + path + "'" +
                          (rows > 0 ? " " + std::to_string(rows) : "");
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[65536];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, n);
    if (pclose(pipe.release()) != 0 || output.empty())
        throw std::runtime_error("the reader could not read " + path);
    nlohmann::json book = nlohmann::json::parse(output);
    std::vector<TWorkbookSheet> sheets;
    for (const auto& sheet : book["sheets"]) {
        TWorkbookSheet read{sheet["name"], sheet["rows"], {}};
        for (const auto& cell : sheet["cells"]) {
            const auto& font = cell["font"];
            TWorkbookCell c;
            c.Value = cell["value"];
            c.Type = cell["type"];
            c.Format = cell["format"];
            c.FontName = font["name"].is_string() ? font["name"].get<std::string>() : "";
            c.FontSize = font["size"].is_number() ? font["size"].get<double>() : 0;
            c.Bold = font["bold"];
            c.Italic = font["italic"];
            c.Underline = font["underline"].is_string();
            c.Strike = font["strike"];
            c.Colour = font["colour"].is_string() ? font["colour"].get<std::string>() : "";
            read.Cells[{cell["row"].get<int>(), cell["col"].get<int>()}] = std::move(c);
        }
        sheets.push_back(std::move(read));
    }
    return sheets;
}
