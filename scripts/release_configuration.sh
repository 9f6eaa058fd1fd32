# The one configuration of build/release, sourced by example.sh and test.sh: the same
# compilers and options in both, so running one after the other rebuilds nothing.
release_configuration=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
