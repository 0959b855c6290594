# The asset tests check the policy's hash against their own SHA-256.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(zorv_tests PRIVATE OpenSSL::Crypto)
