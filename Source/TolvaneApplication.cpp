/*
 * Starts and stops the application. initialise checks for a display, opens the settings store in
 * the per-user settings folder, adds any missing defaults and saves them at once, then opens the
 * log file the settings name and creates the main window. The order is needed: the log level comes
 * from the seeded settings, so the save runs before the log exists and its failure is logged
 * afterwards; the window comes last because MainComponent reaches the settings store through the
 * application instance. shutdown switches logging off before the window is destroyed.
 */
#include "TolvaneApplication.h"

#include "FileSizeSignal.h"
#include "MainComponent.h"
#include "SettingsFile.h"
#include "SettingsNumbers.h"
#include "dsp/fft.h"
#include "log/QvLog.h"

#include <cstdio>

TolvaneApplication::~TolvaneApplication() = default;

juce::File TolvaneApplication::getSettingsFolder()
{
    auto maker = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quorvel");
    if (!maker.isDirectory())
        maker.createDirectory();

    auto folder = maker.getChildFile ("Tolvane");
    if (!folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::PropertiesFile::Options TolvaneApplication::getSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tolvane";
    options.filenameSuffix = ".xml";
    options.folderName = juce::String();
    options.osxLibrarySubFolder = juce::String();
    options.commonToAllUsers = false;
    // Because case is ignored, a stored "NUMRECCHAN" counts as "numRecChan" when seeding checks
    // containsKey.
    options.ignoreCaseOfKeyNames = true;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 500;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // No lock between processes, although more than one instance may run and share this file.
    options.processLock = nullptr;
    return options;
}

void TolvaneApplication::initialise (const juce::String&)
{
    // Called before anything else in initialise.
    ignoreFileSizeSignal();

    // Without a display there is nowhere to put the window. Say so and stop,
    // before the settings file or the audio device is touched.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fputs (kNoDisplayMessage, stderr);
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // With the name "Tolvane" this gives Quorvel/Tolvane/Tolvane.xml in the application-data
    // directory.
    auto file = getSettingsFolder().getChildFile (getApplicationName()).withFileExtension ("xml");
    properties = std::make_unique<SettingsFile> (file, getSettingsOptions());

    seedDefaultSettings();
    // Seeding first means a first start writes all defaults to disk even if nothing else changes.
    const bool saved = properties->saveNow();

    // Opened after seeding, so a first start logs at the seeded level 2.
    openLogFile();

    // The save came before there was a log to say that it failed.
    if (!saved)
        properties->logSaveFailure();

    // Last, because the window's constructor reads properties through the application instance.
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void TolvaneApplication::seedDefaultSettings()
{
    struct Default
    {
        const char* key;
        juce::var value; // a boolean is stored as "1" or "0"
    };

    // In seeding order.
    const Default defaults[] = {
        {"numRecChan", "1"},   {"numPlayChan", "1"}, {"mlsBits", "15"},     {"ampDb", "-6"},     {"numReps", "1"},
        {"gapDelay", "5"},     {"initDelay", "0.5"}, {"fmt", "WAV 24-bit"}, {"normalize", true}, {"autoCrop", false},
        {"cropThresh", "-42"}, {"logLevel", "2"},    {"type", "Sweep"},     {"sweepTime", "5"},
    };

    // Only absent keys are set; a stored value is kept as it is, however odd.
    for (const auto& d : defaults)
        if (!properties->containsKey (d.key))
            properties->setValue (d.key, d.value);
}

void TolvaneApplication::openLogFile()
{
    // A level of 0 or below leaves both gQvLogLevel and the log file as they were.
    const int level = getSettingsInt (*properties, "logLevel", 0);
    if (level <= 0)
        return;

    gQvLogLevel = level;

    // Without a "logFile" key the log is Tolvane.log beside the settings file.
    const auto path = properties->containsKey ("logFile")
                          ? properties->getValue ("logFile")
                          : getSettingsFolder().getChildFile (getApplicationName() + ".log").getFullPathName();

    // Mode "w" empties the log at every start. A file that can't be opened leaves logging off.
    gQvLogFp = std::fopen (path.toRawUTF8(), "w");
    if (gQvLogFp != nullptr)
    {
        gQvLogFn = QvLogToFileFn;
        // The callback receives the open FILE* as its argument.
        gQvLogFnArg = gQvLogFp;
    }
}

void TolvaneApplication::shutdown()
{
    if (gQvLogFp != nullptr)
    {
        std::fclose (gQvLogFp);
        gQvLogFp = nullptr;
    }
    // Cleared even when no file was opened, so no log call is left with a target.
    gQvLogFn = nullptr;
    gQvLogFnArg = nullptr;

    FreeBasisList();

    // The window and its MainComponent go here; the settings store they point to lives on until
    // the application object is destroyed.
    mainWindow = nullptr;
}

void TolvaneApplication::systemRequestedQuit()
{
    juce::MessageManager::getInstance()->stopDispatchLoop();
}

TolvaneApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);

    // If the cast fails, MainComponent is given a null settings store.
    auto* app = dynamic_cast<TolvaneApplication*> (JUCEApplication::getInstance());
    // The window owns the component and takes its size, which centreWithSize then uses.
    setContentOwned (new MainComponent (app != nullptr ? app->properties.get() : nullptr), true);

    // Tooltips appear after 700 ms over this window.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);

    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

TolvaneApplication::MainWindow::~MainWindow()
{
    tooltipWindow = nullptr;
}

void TolvaneApplication::MainWindow::closeButtonPressed()
{
    // Routes the close button through systemRequestedQuit, which stops the message loop.
    JUCEApplication::getInstance()->systemRequestedQuit();
}
