// The files of the project that kt53-new writes, embedded at build time from template/.
#pragma once

#include <span>
#include <string_view>

namespace kt53::create {

struct TemplateFile {
  std::string_view path;   // under the template folder, '/' between folders
  std::string_view bytes;  // @NAME@ stands for the tool's name, @PREFIX@ for the package's
};

std::span<const TemplateFile> TemplateFiles();

}  // namespace kt53::create
