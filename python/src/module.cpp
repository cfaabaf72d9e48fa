// The compiled part of the Python module: Python's arrays and options handed to the batch tool's
// fit of data in memory (batch/memory_input.hpp), and its results handed back as Python objects.
// A fit's entry is the batch tool's JSON entry itself, turned into dicts and lists, so every field
// the JSON has the Python result has. Nothing here prints, and the fits run with the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_json.hpp"
#include "batch/memory_input.hpp"
#include "util/version.hpp"

namespace py = pybind11;

namespace {

using Json = nlohmann::ordered_json;
using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A text of the results as a Python str; bytes that are not UTF-8 (a name read from a file)
// become U+FFFD, as in the JSON document.
[[nodiscard]] py::str text(const std::string& s) {
  PyObject* decoded = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

[[nodiscard]] py::object to_python(const Json& j) {
  switch (j.type()) {
    case Json::value_t::boolean:
      return py::bool_(j.get<bool>());
    case Json::value_t::number_integer:
      return py::int_(j.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return py::int_(j.get<std::uint64_t>());
    case Json::value_t::number_float:
      return py::float_(j.get<double>());
    case Json::value_t::string:
      return text(j.get_ref<const std::string&>());
    case Json::value_t::array: {
      py::list items;
      for (const Json& item : j) items.append(to_python(item));
      return items;
    }
    case Json::value_t::object: {
      py::dict fields;
      for (const auto& [key, value] : j.items()) fields[text(key)] = to_python(value);
      return fields;
    }
    case Json::value_t::null:
    case Json::value_t::binary:
    case Json::value_t::discarded:
      break;
  }
  return py::none();
}

// Each column is (name, cells): a float64 array (NaN a missing cell) or a list of str.
[[nodiscard]] std::vector<rivo::MemoryColumn> columns_of(const py::list& columns) {
  std::vector<rivo::MemoryColumn> out;
  for (const py::handle item : columns) {
    const auto pair = item.cast<py::tuple>();
    rivo::MemoryColumn column;
    column.name = pair[0].cast<std::string>();
    const py::object cells = pair[1];
    if (py::isinstance<py::list>(cells)) {
      column.cells = cells.cast<std::vector<std::string>>();
    } else {
      const auto numbers = cells.cast<DoubleArray>();
      if (numbers.ndim() != 1) {
        throw py::value_error("column \"" + column.name + "\" is not one-dimensional");
      }
      column.cells = std::vector<double>(numbers.data(), numbers.data() + numbers.size());
    }
    out.push_back(std::move(column));
  }
  return out;
}

// The options as the batch tool would take them from its command line; bad usage is a
// ValueError with the batch tool's message.
struct Call {
  rivo::BatchOptions options;
  std::vector<rivo::MemoryColumn> columns;
};

[[nodiscard]] Call call_of(const py::list& columns, rivo::MemoryRequest request) {
  const rivo::MemoryOptions checked = rivo::memory_options(request);
  if (!checked.ok) throw py::value_error(checked.error);
  // A count of jobs lowered is said, as the batch tool says it, as a warning.
  if (!checked.jobs_note.empty() &&
      PyErr_WarnEx(PyExc_RuntimeWarning, checked.jobs_note.c_str(), 2) != 0) {
    throw py::error_already_set();
  }
  return Call{checked.options, columns_of(columns)};
}

// A table that was not read: a MemoryError when the memory ran out, else a ValueError.
[[noreturn]] void refuse(const rivo::TableInput& table) {
  if (table.refusal == rivo::TableRefusal::out_of_memory) {
    PyErr_SetString(PyExc_MemoryError, table.error.c_str());
    throw py::error_already_set();
  }
  throw py::value_error(table.error);
}

[[nodiscard]] rivo::ColumnRequest column_request(std::vector<std::string> x, std::string y,
                                                 std::optional<std::string> group,
                                                 std::optional<std::string> sd) {
  x.resize(3);
  rivo::ColumnRequest request{std::move(x), std::move(y), std::move(group), std::move(sd)};
  // Arrays hold numbers and NaN only: an infinity is refused as a cell that is no number.
  request.strict = true;
  return request;
}

// One curve: the JSON entry and the text reports.
[[nodiscard]] py::tuple fit_columns(const py::list& columns, rivo::MemoryRequest request) {
  const Call call = call_of(columns, std::move(request));
  std::optional<rivo::MemoryFit> fit;
  Json entry;
  rivo::TableInput table;
  {
    const py::gil_scoped_release unlocked;
    table = rivo::memory_table_input(call.columns, call.options);
    if (table.ok) {
      fit = rivo::fit_memory_curve(table, 0, call.options);
      entry = rivo::file_json(fit->outcome);
    }
  }
  if (!fit) refuse(table);
  return py::make_tuple(to_python(entry), text(fit->report));
}

// Every curve: the summary's columns, each (name, cells) with the numbers as a float64 array
// (NaN for an empty cell or a number that is not finite, as the CSV leaves them empty) and the
// texts as a list of str; then the count of rows without a group value.
[[nodiscard]] py::tuple fit_table_columns(const py::list& columns, rivo::MemoryRequest request) {
  const Call call = call_of(columns, std::move(request));
  rivo::SummaryTable summary;
  int skipped_without_group = 0;
  rivo::TableInput table;
  {
    const py::gil_scoped_release unlocked;
    table = rivo::memory_table_input(call.columns, call.options);
    if (table.ok) {
      summary = rivo::summary_table(rivo::fit_memory_curves(table, call.options));
      skipped_without_group = table.skipped_without_group();
      table.data = rivo::TableData{};  // the frame needs only the summary
    }
  }
  if (!table.ok) refuse(table);
  py::list out;
  for (std::size_t k = 0; k < summary.columns.size(); ++k) {
    const rivo::SummaryColumn& column = summary.columns[k];
    if (column.numbers) {
      DoubleArray numbers(static_cast<py::ssize_t>(summary.rows.size()));
      double* to = numbers.mutable_data();
      for (const std::vector<rivo::SummaryCell>& row : summary.rows) {
        const double* v = std::get_if<double>(&row[k]);
        *to++ = v != nullptr && std::isfinite(*v) ? *v : std::numeric_limits<double>::quiet_NaN();
      }
      out.append(py::make_tuple(text(column.name), std::move(numbers)));
    } else {
      py::list texts;
      for (const std::vector<rivo::SummaryCell>& row : summary.rows) {
        const std::string* s = std::get_if<std::string>(&row[k]);
        texts.append(text(s != nullptr ? *s : std::string()));
      }
      out.append(py::make_tuple(text(column.name), std::move(texts)));
    }
  }
  return py::make_tuple(std::move(out), skipped_without_group);
}

}  // namespace

PYBIND11_MODULE(_rivolantrex, m) {
  m.doc() = "The compiled part of rivolantrex; use the functions of the package itself.";
  m.attr("version") = std::string(rivo::program_version);

  py::class_<rivo::MemoryRequest>(m, "Request")
      .def(py::init([](std::optional<int> model, std::optional<std::string> equation,
                       std::optional<std::vector<double>> start,
                       std::optional<std::vector<double>> lower,
                       std::optional<std::vector<double>> upper,
                       std::optional<std::vector<std::string>> names, std::string weighting,
                       std::vector<std::string> x, std::string y, std::optional<std::string> group,
                       std::optional<std::string> sd, bool compare, bool profile, unsigned jobs) {
             rivo::MemoryRequest r;
             r.model = model;
             r.equation = std::move(equation);
             r.start = std::move(start);
             r.lower = std::move(lower);
             r.upper = std::move(upper);
             r.names = std::move(names);
             r.weighting = std::move(weighting);
             r.columns =
                 column_request(std::move(x), std::move(y), std::move(group), std::move(sd));
             r.compare = compare;
             r.profile = profile;
             r.jobs = jobs;
             return r;
           }),
           py::kw_only(), py::arg("model") = py::none(), py::arg("equation") = py::none(),
           py::arg("start") = py::none(), py::arg("lower") = py::none(),
           py::arg("upper") = py::none(), py::arg("names") = py::none(),
           py::arg("weighting") = "none", py::arg("x") = std::vector<std::string>{},
           py::arg("y") = "", py::arg("group") = py::none(), py::arg("sd") = py::none(),
           py::arg("compare") = false, py::arg("profile") = false, py::arg("jobs") = 0U);

  m.def("fit_columns", &fit_columns, py::arg("columns"), py::arg("request"),
        "Fits the one curve of the columns: (the JSON entry, the text reports).");
  m.def("fit_table_columns", &fit_table_columns, py::arg("columns"), py::arg("request"),
        "Fits every curve of the columns: (the summary's columns, rows without a group value).");
}
