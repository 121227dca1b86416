// The windows of the program are collected in this library; each subsystem
// has a folder of its own under ui/.
