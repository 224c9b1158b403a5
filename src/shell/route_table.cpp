// The route table: one entry for each path, naming its methods and its lane.
#include <stdexcept>

#include "shell/route.h"

namespace tolvik {
namespace {

void add(RouteTable& table, std::string path, Route route) {
  const auto [entry, added] = table.emplace(std::move(path), std::move(route));
  if (!added) throw std::logic_error("route named twice: " + entry->first);
}

}  // namespace

bool answers(Methods methods, std::string_view method) {
  if (methods == anyMethod) return true;
  if (method == "GET") return (methods & methodGet) != 0;
  if (method == "POST") return (methods & methodPost) != 0;
  return false;
}

void addApi(RouteTable& table, std::string path, Methods methods, Lane lane, RouteFunction route,
            BodyStreamMaker stream) {
  // The token is asked for by path: an envelope route elsewhere would answer without it.
  if (!path.starts_with("/api/")) throw std::logic_error("envelope route outside /api/: " + path);
  if (stream && lane == Lane::Io) throw std::logic_error("body stream on the I/O lane: " + path);
  add(table, std::move(path), {methods, lane, std::move(route), {}, std::move(stream)});
}

void addPage(RouteTable& table, std::string path, Methods methods, Lane lane, PageFunction page) {
  add(table, std::move(path), {methods, lane, {}, std::move(page)});
}

}  // namespace tolvik
