# The automatic update: the signature check, the rounds against a download server and the update script.
find_package(OpenSSL REQUIRED)
target_sources(test_engine PRIVATE
    trading/AutoUpdateTest.cpp
    trading/UpdateScriptTest.cpp
)
target_link_libraries(test_engine PRIVATE OpenSSL::Crypto)
