/*
 * Keeps the settings in a juce::PropertiesFile that reads its file only when isSafeToRead accepts
 * it. Each change marks the store as pending and saves it either at once or after a timer. saveNow
 * builds the text with createXmlText, and writeFile checks it against kReadBounds before writing
 * it through a ReplacementFile. The first error is kept in saveError for logging.
 */
#include "SettingsFile.h"

#include "ReplacementFile.h"
#include "log/QvLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Reads a regular file of at most maxBytes whole, with a NUL after it; false
// for anything else.
bool readRegularFile (const juce::File& file, int64_t maxBytes, juce::MemoryBlock& contents)
{
    // O_NONBLOCK: a named pipe put there must not hold the start.
    const int fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A file that cannot be opened yields false here; isSafeToRead has already accepted a missing
    // one.
    if (fd < 0)
        return false;

    struct stat info;
    // The size is checked before anything is allocated, so a file over maxBytes is refused unread.
    bool ok = fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxBytes;
    if (ok)
    {
        // The block is zeroed one byte past the data, which gives the NUL that strncmp and
        // isBoundedXml stop at. For example, a 10-byte file fills bytes 0 to 9 and byte 10 stays
        // 0.
        contents.setSize ((size_t)info.st_size + 1, true);
        size_t done = 0;
        while (ok && done < (size_t)info.st_size)
        {
            const ssize_t n = read (fd, static_cast<char*> (contents.getData()) + done, (size_t)info.st_size - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A read of 0 means the file ended before st_size, so it fails rather than looping
            // forever. Any error other than EINTR fails as well.
            ok = n > 0;
            done += ok ? (size_t)n : 0;
        }
    }
    close (fd);
    return ok;
}
} // namespace

// An unsafe file reaches the base class as an empty juce::File, so JUCE never parses it;
// settingsFile keeps the real path, which saves still use.
SettingsFile::SettingsFile (const juce::File& file, const Options& options)
    : PropertiesFile (isSafeToRead (file) ? file : juce::File(), options),
      settingsFile (file),
      millisecondsBeforeSaving (options.millisecondsBeforeSaving)
{
}

SettingsFile::~SettingsFile()
{
    // The timer is stopped first so that no callback runs while the object is being destroyed.
    delayedSave.stopTimer();
    saveIfPending();

    // JUCE's destructor saves what is pending in its own way: never after
    // a save of ours has failed.
    setNeedsToBeSaved (false);
}

bool SettingsFile::isSafeToRead (const juce::File& file)
{
    if (!file.exists())
        return true;

    juce::MemoryBlock contents;
    if (!readRegularFile (file, kMaxBytes, contents))
        return false;

    // JUCE reads a file in UTF-8 after its byte-order mark.
    auto* text = static_cast<const char*> (contents.getData());
    // A file shorter than the mark stops strncmp at its NUL, so nothing is read past the block.
    if (std::strncmp (text, "\xef\xbb\xbf", 3) == 0)
        text += 3;
    return isBoundedXml (text, kReadBounds);
}

void SettingsFile::propertyChanged()
{
    sendChangeMessage();
    setNeedsToBeSaved (true);

    // For example, 3000 restarts the countdown on each change, so a burst of changes saves once, 3
    // s after the last. A negative value leaves the save to saveNow or the destructor.
    if (millisecondsBeforeSaving > 0)
        delayedSave.startTimer (millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        saveIfPending();
}

void SettingsFile::DelayedSave::timerCallback()
{
    // Stopping the timer makes each delayed save run once.
    stopTimer();
    owner.saveIfPending();
}

void SettingsFile::saveIfPending()
{
    if (needsToBeSaved() && !saveNow())
        logSaveFailure();
}

bool SettingsFile::saveNow()
{
    // The lock keeps the properties from changing while the text is built, and a pending delayed
    // save would only repeat this one.
    const juce::ScopedLock lock (getLock());
    delayedSave.stopTimer();

    const auto text = createXmlText();
    saveError = writeFile (text);
    if (saveError.isNotEmpty())
        return false;

    // The store is marked saved only on success, so a failed save is tried again later.
    setNeedsToBeSaved (false);
    return true;
}

void SettingsFile::logSaveFailure() const
{
    if (saveError.isNotEmpty() && gQvLogLevel >= 1)
        QvLog2 (1, "Settings not saved (%s): %s", saveError.toRawUTF8(),
                settingsFile.getFullPathName().toRawUTF8());
}

// What juce::PropertiesFile writes for the same store, except for a value
// that JUCE would parse beyond kValueBounds: it is kept as text.
juce::MemoryBlock SettingsFile::createXmlText()
{
    // A value that parses as bounded XML becomes a child element, and any other is kept as text.
    // For example, "<a/>" becomes <a/>, while "hello" becomes val="hello".
    juce::XmlElement doc ("PROPERTIES");
    const auto& props = getAllProperties();

    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", props.getAllKeys()[i]);

        const auto& value = props.getAllValues()[i];
        std::unique_ptr<juce::XmlElement> childElement;
        if (isBoundedXml (value.toRawUTF8(), kValueBounds))
            childElement = juce::parseXML (value);

        if (childElement != nullptr)
            e->addChildElement (childElement.release());
        else
            e->setAttribute ("val", value);
    }

    juce::MemoryOutputStream out;
    doc.writeTo (out, {});
    // The NUL lets the block be checked as a C string; writeFile leaves it out of the file.
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String SettingsFile::writeFile (const juce::MemoryBlock& text) const
{
    // Never write what the next start would not read.
    if (!isBoundedXml (static_cast<const char*> (text.getData()), kReadBounds))
        return "more nesting, keys, elements or attribute references than a start reads";

    const auto folder = settingsFile.getParentDirectory();
    const auto created = folder.createDirectory();
    if (created.failed())
        return created.getErrorMessage();

    int error = 0;
    // Keeps only the first error, with EIO when the call set no errno, and returns true on
    // failure.
    const auto failed = [&error] (bool ok)
    {
        if (!ok && error == 0)
            error = errno != 0 ? errno : EIO;
        return !ok;
    };

    // Cleared so that a failure which sets no errno is reported as EIO rather than a stale value.
    errno = 0;
    ReplacementFile replacement (settingsFile);
    FILE* fp = replacement.isReady() ? std::fopen (replacement.getWritePath(), "wb") : nullptr;
    if (failed (fp != nullptr))
        return std::strerror (error);

    const size_t size = text.getSize() - 1; // without the NUL
    // Each later step still runs after a failure, so fclose always closes fp.
    failed (std::fwrite (text.getData(), 1, size, fp) == size);
    failed (std::fflush (fp) == 0);
    failed (std::fclose (fp) == 0);
    // Commit runs only when every write succeeded; otherwise the ReplacementFile destructor
    // removes the temporary and the file stays as it was.
    if (error == 0)
        failed (replacement.commit());

    return error == 0 ? juce::String() : juce::String (std::strerror (error));
}
