# Makes an installable manual page from its source: cmake -DSOURCE=page
# -DOUTPUT=page -DVERSION=x.y [-DGERMAN_PATTERNS=ON] -P man_page.cmake
# The version of the set goes into the title line; where groff has no
# German hyphenation patterns, the page is not hyphenated at all (.nh)
# rather than with English ones.
cmake_minimum_required(VERSION 3.20)
file(READ ${SOURCE} page)
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
if(NOT GERMAN_PATTERNS)
  string(REPLACE ".hla de\n.hpf hyphen.den\n" ".nh\n" page "${page}")
endif()
file(WRITE ${OUTPUT} "${page}")
