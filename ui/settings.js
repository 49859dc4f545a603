// placeholder settings script
