#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace tamberlo
{

/// One bridge record: an object with the given fields in the given order.
inline juce::var makeRecord (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : fields)
        object->setProperty (name, value);
    return juce::var (object);
}

/// A field of a page record as a string ("" when missing; numbers and booleans as their text).
inline juce::String stringField (const juce::var& record, const char* name, const juce::String& fallback = {})
{
    return record.getProperty (name, fallback).toString();
}

} // namespace tamberlo
