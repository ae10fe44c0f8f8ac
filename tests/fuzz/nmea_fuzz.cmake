telvoro_add_fuzz(nmea_fuzz)
