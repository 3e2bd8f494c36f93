// Splitting a message at its separators.
#include "fields.h"

#include "messages.h"

// Cuts a view before each separator and one after the last, so empty text gives one empty field.
std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(FieldSeparator, from)) != std::string_view::npos;
         from = at + FieldSeparator.size()) {
        fields.push_back(text.substr(from, at - from));
    }
    fields.push_back(text.substr(from));
    return fields;
}
