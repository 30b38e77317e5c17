# The node list's sort keys read Chinese names through ICU's transliterators.
find_package(ICU REQUIRED COMPONENTS uc i18n)
target_link_libraries(App PRIVATE ICU::uc ICU::i18n)
