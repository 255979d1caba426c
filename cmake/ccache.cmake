# A machine that builds again (CI on a reused machine, a developer) compiles only what changed,
# also in another clone: paths are taken relative to the source folder.
get_filename_component(KESTREL_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
find_program(KESTREL_CCACHE ccache)
if(KESTREL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env CCACHE_BASEDIR=${KESTREL_SOURCE_ROOT} CCACHE_NOHASHDIR=1 ${KESTREL_CCACHE})
endif()
