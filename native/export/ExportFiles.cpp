#include "ExportFiles.h"

namespace tamberlo
{

juce::String legalSingleFileName (const juce::String& name)
{
    // Drops "/" and "\\" among the refused characters. A name left empty or made only of dots
    // would name the folder itself or its parent.
    const auto legal = juce::File::createLegalFileName (name);
    return legal.isEmpty() || legal.containsOnly (".") ? juce::String ("untitled") : legal;
}

juce::File firstFreeFile (const juce::File& folder, const juce::String& legalName)
{
    auto candidate = folder.getChildFile (legalName);
    if (! candidate.exists())
        return candidate;

    const auto extension = candidate.getFileExtension();
    auto stem = candidate.getFileNameWithoutExtension();
    int k = 2;
    // "name(3)" goes on as "name(4)" rather than "name(3)(2)".
    if (stem.endsWithChar (')'))
    {
        const auto open = stem.lastIndexOfChar ('(');
        const auto digits = stem.substring (open + 1, stem.length() - 1);
        if (open >= 0 && digits.isNotEmpty() && digits.containsOnly ("0123456789") && digits.length() < 9)
        {
            k = digits.getIntValue() + 1;
            stem = stem.substring (0, open);
        }
    }
    for (;; ++k)
    {
        candidate = folder.getChildFile (stem + "(" + juce::String (k) + ")" + extension);
        if (! candidate.exists())
            return candidate;
    }
}

std::optional<juce::File>
writeWithoutOverwriting (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return std::nullopt;
    const auto file = firstFreeFile (folder, legalSingleFileName (name));
    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        return std::nullopt;
    return file;
}

} // namespace tamberlo
