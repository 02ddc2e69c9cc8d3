// kt53-dump's view of an exchange file: everything the library read, as one JSON document,
// and the same as text for reading by eye.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "exchange/JwwGaibu.h"
#include "exchange/Toolkit.h"

namespace kt53::dump {

// Keys keep the order they were added in, so the text and JSON follow the document's order.
using Json = nlohmann::ordered_json;

// The document: file, encoding, settings, current attributes, numbered points, counts per
// kind and per layer, and every entity in drawing order with its attributes and fields.
Json Describe(const TJGdata& jg, const std::u16string& file, const OpenResult& opened);

// One entity's object exactly as the document's entity list holds it (index, kind, no,
// attributes, fields); null when ref names no live entity.
Json DescribeEntity(const TJGdata& jg, const kt53::EntityRef& ref);

// The document as indented text, numbers as the exchange file writes them.
std::string ToText(const Json& doc);

// The word of an encoding: "ANSI", "UTF-8", "UTF-16LE", "UTF-16BE".
const char* EncodingName(TextEncoding e) noexcept;

}  // namespace kt53::dump
