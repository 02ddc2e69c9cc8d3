// The baseline reader: what a careful programmer writes without tuning. Reads the whole
// file, splits it into lines and blank-separated fields, converts every number with strtod
// and keeps one record per line. Usage: kt53_naive_reader <file>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Record {
  std::string keyword;  // empty for a line of numbers only
  std::vector<double> numbers;
  std::string text;  // what follows a '"'
};

bool StartsNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kt53_naive_reader <file>\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return 1;
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  std::vector<Record> records;
  size_t numbers = 0;
  size_t pos = 0;
  if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    size_t stop = end;
    if (stop > pos && data[stop - 1] == '\r') --stop;

    Record r;
    size_t i = pos;
    while (i < stop) {
      while (i < stop && data[i] == ' ') ++i;
      if (i >= stop) break;
      if (data[i] == '"') {
        r.text.assign(data, i + 1, stop - i - 1);
        break;
      }
      size_t j = i;
      while (j < stop && data[j] != ' ' && data[j] != '"') ++j;
      if (StartsNumber(data[i])) {
        r.numbers.push_back(std::strtod(data.c_str() + i, nullptr));
        ++numbers;
      } else if (r.keyword.empty() && r.numbers.empty()) {
        r.keyword.assign(data, i, j - i);
      }
      i = j;
    }
    records.push_back(std::move(r));
    pos = end + 1;
  }
  std::printf("naive reader: %zu lines, %zu numbers\n", records.size(), numbers);
  return 0;
}
