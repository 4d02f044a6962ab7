#pragma once

#include <juce_core/juce_core.h>

namespace Rivaze::Rerur {

// The program holds a file's name as text by the rules of
// storage/FileNameText.h: the bytes of a name that is no UTF-8 are kept as
// stand-ins, which the framework's strings carry soundly. The framework's own
// file code (its file chooser and the list it shows, the names dropped on a
// window, its special folders, juce::File asking the system) gives and takes
// a name's bytes as they stand in the string instead: read as text, such a
// name could be another (bytes ED B2 80 are the text of byte 80), and text
// handed to it names a file that is not there. Names cross between the two
// here, at those doors, and the program asks the system by the bytes.

// The file as the framework's file code takes it: its bytes, as they are.
juce::File FrameworkFile(const juce::File& file);

// A file the framework's file code gave, as the program's text; a name it
// gave alone crosses as Common::TextOfFileName(name.toStdString()).
juce::File FileOfFramework(const juce::File& file);

// Where the framework's chooser opens for `file`: the file itself when its
// name is UTF-8, so the chooser offers the name; otherwise its folder (the
// nearest one that is there), in the framework's form, which the chooser
// opens as it is. The framework takes a path apart by reading it as UTF-8,
// and a name that is none would come apart at the wrong place.
juce::File ChooserStart(const juce::File& file);

// Asked of the system by the file's bytes: a folder is there.
bool IsExistingFolder(const juce::File& file);
// Something other than a folder is there, which a save would replace.
bool IsExistingFile(const juce::File& file);

}  // namespace Rivaze::Rerur
