# Tests of the common kit of the configuration windows (test_ui), with the fake of its dialogs.
target_sources(test_ui PRIVATE
    support/FakeDialogs.cpp
    ui/SettingsKitTest.cpp
)
