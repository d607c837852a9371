/*
 * Turns the text of a manifest into a checklist: parsing enters each distinct path as not yet
 * found, Find ticks a path off, and Missing lists those still unticked. What Missing returns is
 * therefore final only once Find has been called for every gathered path.
 */
#include "sealwright-verify/manifest.h"

#include "fs/read_file.h"

namespace gate {

util::Result<Manifest> Manifest::Read(const std::string& path) {
  util::Result<fs::FileBytes> file = fs::ReadFile(path);
  if (!file.ok()) return file.error();
  return Parse(file->bytes.view());
}

Manifest Manifest::Parse(std::string_view text) {
  Manifest manifest;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // A repeated path changes nothing in the map and stays out of order_, so Missing names it
    // once.
    if (manifest.found_.try_emplace(std::string(line), false).second) {
      manifest.order_.emplace_back(line);
    }
  }
  return manifest;
}

bool Manifest::Find(const std::string& printedPath) {
  auto it = found_.find(printedPath);
  if (it == found_.end()) return false;
  it->second = true;
  return true;
}

std::vector<std::string> Manifest::Missing() const {
  std::vector<std::string> missing;
  for (const std::string& path : order_) {
    if (!found_.at(path)) missing.push_back(path);
  }
  return missing;
}

}  // namespace gate
