-- The template database ("SQL/restore.db"): the full schema and no radios. The first
-- radio added to an empty radio table makes the working database a copy of it.

BEGIN TRANSACTION;

-- The radios. AUTOINCREMENT: an ID is never given again, so that register values
-- stored for a deleted radio can never pass to a new one.
CREATE TABLE TABLE_RADIO (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  R_NAME TEXT,
  MAC TEXT UNIQUE,
  STATE TEXT,
  SCRIPT TEXT,
  LOCATION TEXT
);

-- One row per parameter of the register configuration window.
CREATE TABLE TABLE_TEMPLATE (
  ID INTEGER PRIMARY KEY,
  NAME TEXT,
  TITLE TEXT,
  DESCRIPTION TEXT,
  OFFSET_REGISTER INTEGER,
  NB_BYTES INTEGER,
  SUB_REGISTER INTEGER,
  POS_BIT INTEGER,
  NB_BITS INTEGER,
  W_TYPE TEXT,
  V_TYPE TEXT,
  ENUM TEXT,
  RAW_ENUM TEXT,
  DEFAULT_WIDGET TEXT,
  READONLY TEXT,
  ADMIN INTEGER,
  USER_FILTER TEXT
);

-- The register map of the radios, in byte order (offset, byte, bit). Each row is one
-- parameter: OFFSET_REGISTER and NB_BYTES name the register it is read and written with,
-- SUB_REGISTER the byte where its value starts, POS_BIT and NB_BITS a bit field in that
-- byte. A new parameter takes a new ID: TABLE_REGISTER keeps values by template ID, so an
-- ID is never given to another parameter.
INSERT INTO TABLE_TEMPLATE VALUES (1, 'FIRMWARE_VERSION', 'Firmware version', 'Version of the radio''s firmware, major * 256 + minor; set by the radio.', 0, 2, 0, 0, 0, 'int', 'uint16', '', '', '0', '1', 0, '');
INSERT INTO TABLE_TEMPLATE VALUES (2, 'SLOTS_OUT', 'Slots out', 'Broadcast slots of the phase out.', 2, 6, 0, 0, 0, 'dropbox', 'uint8', '1;2;3;4', '1;2;3;4', '0', '0', 0, 'rf mesh');
INSERT INTO TABLE_TEMPLATE VALUES (3, 'SLOTS_IN', 'Slots in', 'Broadcast slots of the phase in.', 2, 6, 1, 0, 0, 'dropbox', 'uint8', '1;2;3;4', '1;2;3;4', '0', '0', 0, 'rf mesh');
INSERT INTO TABLE_TEMPLATE VALUES (4, 'HOPS', 'Number of hops', 'Largest number of hops between a radio and the gateway, 1 to 31.', 2, 6, 2, 0, 0, 'int', 'uint8', '', '', '5', '0', 0, 'rf mesh');
INSERT INTO TABLE_TEMPLATE VALUES (5, 'RANDOM_ACCESS', 'Random access slots', 'Slots kept for radios that join the network.', 2, 6, 3, 0, 0, 'int', 'uint8', '', '', '1', '0', 1, 'rf mesh');
INSERT INTO TABLE_TEMPLATE VALUES (6, 'REDUCED_DATA', 'Reduced data', 'Short data frames in the slots of the reduced data.', 2, 6, 4, 0, 0, 'dropbox', 'bit', 'Disabled;Enabled', '0;1', '0', '0', 0, 'rf mesh');
INSERT INTO TABLE_TEMPLATE VALUES (7, 'DUTY_CYCLE', 'Duty cycle', 'Share of the time the radios are awake.', 2, 6, 5, 0, 0, 'dropbox', 'uint8', '100 %;50 %;20 %;10 %;5 %;2.5 %;1.25 %', '1;2;5;10;20;40;80', '3', '0', 0, 'rf mesh');
INSERT INTO TABLE_TEMPLATE VALUES (8, 'NETWORK_ID', 'Network ID', 'Number shared by the radios of one network.', 8, 4, 0, 0, 0, 'int', 'uint32', '', '', '0', '0', 0, 'rf mesh');
INSERT INTO TABLE_TEMPLATE VALUES (9, 'FREQUENCY_OFFSET', 'Frequency offset (Hz)', 'Correction of the carrier frequency, -32768 to 32767 Hz.', 12, 4, 0, 0, 0, 'int', 'int16', '', '', '0', '0', 0, 'rf');
INSERT INTO TABLE_TEMPLATE VALUES (10, 'TX_POWER', 'Transmit power', 'Power of the transmitter.', 12, 4, 2, 0, 0, 'dropbox', 'uint8', '1 mW;10 mW;100 mW;250 mW', '0;1;2;3', '0', '0', 0, 'rf');
INSERT INTO TABLE_TEMPLATE VALUES (11, 'PA_BIAS', 'Power amplifier bias', 'Bias of the power stage; part of the certified setting.', 12, 4, 3, 0, 0, 'int', 'uint8', '', '', '0', '0', 2, 'fcc');
INSERT INTO TABLE_TEMPLATE VALUES (12, 'ENCRYPTION', 'Encryption', 'Encrypts the payload of every frame.', 16, 1, 0, 0, 0, 'dropbox', 'bit', 'Off;On', '0;1', '0', '0', 0, 'encryption');
INSERT INTO TABLE_TEMPLATE VALUES (13, 'EOB_REPORTING', 'EOB reporting', 'End-of-broadcast packets on the serial link; takes effect after a reset.', 17, 1, 0, 0, 0, 'dropbox', 'uint8', 'Off;On', '0;1', '0', '0', 0, 'rf mesh');
INSERT INTO TABLE_TEMPLATE VALUES (14, 'GPIO0_MODE', 'GPIO 0', 'Mode of pin GPIO 0.', 27, 1, 0, 0, 4, 'dropbox', 'bit_array', 'Disabled;Output;Input;Input, pull-up;Analog input;Interrupt input', '0;1;2;6;8;12', '0', '0', 0, 'gpio');
INSERT INTO TABLE_TEMPLATE VALUES (15, 'GPIO1_MODE', 'GPIO 1', 'Mode of pin GPIO 1.', 27, 1, 0, 4, 4, 'dropbox', 'bit_array', 'Disabled;Output;Input;Input, pull-up;Analog input;Interrupt input', '0;1;3;7;9;13', '0', '0', 0, 'gpio');
INSERT INTO TABLE_TEMPLATE VALUES (16, 'GPIO2_MODE', 'GPIO 2', 'Mode of pin GPIO 2.', 28, 1, 0, 0, 4, 'dropbox', 'bit_array', 'Disabled;Output;Input;Input, pull-up;Analog input;Interrupt input', '0;1;2;6;8;12', '0', '0', 0, 'gpio');
INSERT INTO TABLE_TEMPLATE VALUES (17, 'GPIO3_MODE', 'GPIO 3', 'Mode of pin GPIO 3.', 28, 1, 0, 4, 4, 'dropbox', 'bit_array', 'Disabled;Output;Input;Input, pull-up;Analog input;Interrupt input', '0;1;3;7;9;13', '0', '0', 0, 'gpio');
INSERT INTO TABLE_TEMPLATE VALUES (18, 'GPIO4_MODE', 'GPIO 4', 'Mode of pin GPIO 4.', 29, 1, 0, 0, 4, 'dropbox', 'bit_array', 'Disabled;Output;Input;Input, pull-up;Analog input;Interrupt input', '0;1;2;6;8;12', '0', '0', 0, 'gpio');
INSERT INTO TABLE_TEMPLATE VALUES (19, 'GPIO5_MODE', 'GPIO 5', 'Mode of pin GPIO 5.', 29, 1, 0, 4, 4, 'dropbox', 'bit_array', 'Disabled;Output;Input;Input, pull-up;Analog input;Interrupt input', '0;1;3;7;9;13', '0', '0', 0, 'gpio');
INSERT INTO TABLE_TEMPLATE VALUES (20, 'GPIO6_MODE', 'GPIO 6', 'Mode of pin GPIO 6.', 30, 1, 0, 0, 4, 'dropbox', 'bit_array', 'Disabled;Output;Input;Input, pull-up;Analog input;Interrupt input', '0;1;2;6;8;12', '0', '0', 0, 'gpio');
INSERT INTO TABLE_TEMPLATE VALUES (21, 'GPIO7_MODE', 'GPIO 7', 'Mode of pin GPIO 7.', 30, 1, 0, 4, 4, 'dropbox', 'bit_array', 'Disabled;Output;Input;Input, pull-up;Analog input;Interrupt input', '0;1;3;7;9;13', '0', '0', 0, 'gpio');
INSERT INTO TABLE_TEMPLATE VALUES (22, 'COPROCESSOR_LINK', 'Co-processor link', 'How the co-processor reaches the radio.', 31, 1, 0, 0, 0, 'dropbox', 'uint8', 'Off;UART bridge;SPI bridge', '0;1;2', '0', '0', 0, 'co-processor');
INSERT INTO TABLE_TEMPLATE VALUES (23, 'ENCRYPTION_KEY', 'Encryption key', '128-bit key: 32 hexadecimal digits.', 32, 16, 0, 0, 0, 'text', 'hex', '', '', '00000000000000000000000000000000', '0', 1, 'encryption');
INSERT INTO TABLE_TEMPLATE VALUES (24, 'UART_BAUD', 'Serial baud rate', 'Speed of the serial port.', 48, 4, 0, 0, 0, 'dropbox', 'uint32', '9600;19200;38400;57600;115200', '9600;19200;38400;57600;115200', '4', '0', 0, 'peripherals');
INSERT INTO TABLE_TEMPLATE VALUES (25, 'UART_PARITY', 'Serial parity', 'Parity of the serial port.', 52, 3, 0, 0, 2, 'dropbox', 'bit_array', 'None;Odd;Even', '0;1;2', '0', '0', 0, 'peripherals');
INSERT INTO TABLE_TEMPLATE VALUES (26, 'UART_STOP_BITS', 'Serial stop bits', 'Stop bits of the serial port.', 52, 3, 0, 2, 0, 'dropbox', 'bit', '1;2', '0;1', '0', '0', 0, 'peripherals');
INSERT INTO TABLE_TEMPLATE VALUES (27, 'UART_RESERVED', 'Reserved', 'Kept for later use.', 52, 3, 1, 0, 0, 'reserved', 'uint8', '', '', '', '1', 0, 'peripherals');
INSERT INTO TABLE_TEMPLATE VALUES (28, 'UART_FLOW', 'Serial flow control', 'Flow control of the serial port.', 52, 3, 2, 0, 0, 'dropbox', 'uint8', 'None;RTS/CTS', '0;1', '0', '0', 0, 'peripherals');
INSERT INTO TABLE_TEMPLATE VALUES (29, 'CRYSTAL_TRIM', 'Crystal trim (0.01 ppm)', 'Correction of the crystal frequency.', 56, 2, 0, 0, 0, 'int', 'int16', '', '', '0', '0', 1, 'calibration');
INSERT INTO TABLE_TEMPLATE VALUES (30, 'RSSI_OFFSET', 'RSSI offset (dB)', 'Added to the received signal strength.', 58, 1, 0, 0, 0, 'int', 'uint8', '', '', '0', '0', 0, 'calibration');
INSERT INTO TABLE_TEMPLATE VALUES (31, 'VM_AUTOSTART', 'VM autostart', 'Starts the VM program at power-up.', 72, 1, 0, 0, 0, 'dropbox', 'bit', 'No;Yes', '0;1', '0', '0', 0, 'virtual machine');
INSERT INTO TABLE_TEMPLATE VALUES (32, 'VM_TRACE', 'VM trace output', 'Reports each VM user function call on the serial link.', 72, 1, 0, 3, 0, 'dropbox', 'bit', 'Off;On', '0;1', '0', '0', 0, 'virtual machine');
INSERT INTO TABLE_TEMPLATE VALUES (33, 'VM_CYCLE', 'VM cycle time (ms)', 'Time between two runs of the VM program.', 73, 2, 0, 0, 0, 'int', 'uint16', '', '', '100', '0', 0, 'virtual machine');
INSERT INTO TABLE_TEMPLATE VALUES (34, 'PREAMBLE', 'Preamble length', 'Bytes of preamble before every frame.', 80, 2, 0, 0, 0, 'int', 'uint8', '', '', '4', '0', 1, 'radio low level');
INSERT INTO TABLE_TEMPLATE VALUES (35, 'SYNC_WORD', 'Sync word', 'Byte that follows the preamble.', 80, 2, 1, 0, 0, 'text', 'hex', '', '', '2d', '0', 1, 'radio low level');
INSERT INTO TABLE_TEMPLATE VALUES (36, 'FCC_TEST_MODE', 'FCC test mode', 'Carrier for the certification measurements.', 84, 1, 0, 0, 0, 'dropbox', 'uint8', 'Off;Continuous carrier;Modulated carrier', '0;1;2', '0', '0', 2, 'fcc');

-- Values stored per radio and parameter; one value each ("replace into" relies on it).
CREATE TABLE TABLE_REGISTER (
  RADIO_ID INTEGER,
  R_VALUE TEXT,
  STATUS_ID INTEGER,
  TEMPLATE_ID INTEGER,
  UNIQUE (RADIO_ID, TEMPLATE_ID)
);

CREATE TABLE TABLE_STATUS (
  ID INTEGER PRIMARY KEY,
  STATUS TEXT
);
INSERT INTO TABLE_STATUS (ID, STATUS) VALUES (1, 'CURRENT SESSION');
INSERT INTO TABLE_STATUS (ID, STATUS) VALUES (3, 'RECORDED');

COMMIT;
