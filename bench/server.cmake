# The score server under load: server_bench.sh runs wrk against skarrow-scores
# and against this bare Beast server (same I/O structure, constant reply).
add_executable(server_bare_beast ${CMAKE_CURRENT_LIST_DIR}/server_bare_beast.cpp)
target_link_libraries(server_bare_beast PRIVATE Boost::headers Threads::Threads)
